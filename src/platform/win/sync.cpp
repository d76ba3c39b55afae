// Locks and events on Windows: critical sections and kernel event objects.
#include "platform/sync.h"

namespace MorvexUNIT::platform {

// Forwards lock and event operations directly to Win32; LockInit must come before LockEnter, and
// each handle created or duplicated needs its own EventClose.
void LockInit(MXLOCKSTORAGE& lock) noexcept { InitializeCriticalSection(&lock); }

void LockDestroy(MXLOCKSTORAGE& lock) noexcept { DeleteCriticalSection(&lock); }

void LockEnter(MXLOCKSTORAGE& lock) noexcept { EnterCriticalSection(&lock); }

void LockLeave(MXLOCKSTORAGE& lock) noexcept { LeaveCriticalSection(&lock); }

HANDLE EventCreate(SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState, const char* name) noexcept {
  // If an event with this name already exists, that one is opened and manualReset and initialState
  // are ignored.
  return CreateEventA(attributes, manualReset, initialState, name);
}

HANDLE EventDuplicate(HANDLE event) noexcept {
  HANDLE process = GetCurrentProcess();
  HANDLE copy = nullptr;
  // Both handles refer to one event, so a set through either is seen through both.
  return DuplicateHandle(process, event, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ? copy : nullptr;
}

void EventClose(HANDLE event) noexcept { CloseHandle(event); }

void EventSet(HANDLE event) noexcept { SetEvent(event); }

void EventReset(HANDLE event) noexcept { ResetEvent(event); }

// A satisfied wait also resets the event unless it was created with manualReset.
DWORD EventWait(HANDLE event, DWORD milliseconds) noexcept { return WaitForSingleObject(event, milliseconds); }

}  // namespace MorvexUNIT::platform
