// Recursive locks and event objects.
//
// Locks live in caller storage (MXLOCKSTORAGE, see mxunit/types.h): a
// critical section on Windows, a recursive mutex constructed in place
// elsewhere. Events are reached through handles: kernel event handles on
// Windows; elsewhere handles of the library's own events, each handle a
// reference to its event, which lives while any handle to it is open. Named
// events are then shared within the process through a registry keyed by the
// exact bytes of the name.
//
// Every function may be called from any thread, except that a lock is made
// and unmade, and a handle closed, while no other thread uses it.
#ifndef MXUNIT_SRC_PLATFORM_SYNC_H_
#define MXUNIT_SRC_PLATFORM_SYNC_H_

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

// Makes and unmakes a lock that its holder may take again. A lock must not
// be held when it is destroyed.
void LockInit(MXLOCKSTORAGE& lock) noexcept;
void LockDestroy(MXLOCKSTORAGE& lock) noexcept;

// Takes the lock, waiting without limit, and gives it back.
void LockEnter(MXLOCKSTORAGE& lock) noexcept;
void LockLeave(MXLOCKSTORAGE& lock) noexcept;

// Creates an event, or opens the one called `name` when it exists already
// (its reset mode and state are kept, the arguments ignored). A null or empty
// name makes an unnamed event. `attributes` is used on Windows only. Returns
// the handle, or null on failure.
HANDLE EventCreate(SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState, const char* name) noexcept;

// A second handle to the event of `event`, or null on failure.
HANDLE EventDuplicate(HANDLE event) noexcept;

// Closes one handle; the event ends with its last handle.
void EventClose(HANDLE event) noexcept;

// Signals the event, or makes it unsignalled. A manual-reset event stays
// signalled until reset and releases every waiter; an automatic-reset one
// releases one waiter, or, when nobody waits, stays signalled until one wait
// goes through.
void EventSet(HANDLE event) noexcept;
void EventReset(HANDLE event) noexcept;

// Waits until the event is signalled or `milliseconds` have passed (INFINITE:
// no limit). WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT when the time ran
// out, another value (WAIT_FAILED) when the wait failed.
DWORD EventWait(HANDLE event, DWORD milliseconds) noexcept;

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_SYNC_H_
