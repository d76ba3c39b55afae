// Atomic changes of a reference count (MXREFCOUNT, see mxunit/types.h).
//
// Each function returns the value read back after its change, which may
// already include other threads' changes. The decrement orders memory with
// acquire-release semantics, so the thread that sees 0 and destroys the
// object sees every write the other holders made before their release.
#ifndef MXUNIT_SRC_PLATFORM_REFCOUNT_H_
#define MXUNIT_SRC_PLATFORM_REFCOUNT_H_

#include "mxunit/types.h"

namespace MorvexUNIT::platform {

LONG RefCountIncrement(MXREFCOUNT& count) noexcept;
LONG RefCountDecrement(MXREFCOUNT& count) noexcept;
// Subtracts `n` at once, as `n` decrements would.
LONG RefCountDrop(MXREFCOUNT& count, LONG n) noexcept;
// Reads the count without ordering (RefCountRead) or with acquire ordering
// (RefCountAcquire: what the threads whose decrements it sees wrote before
// them is seen too).
LONG RefCountRead(const MXREFCOUNT& count) noexcept;
LONG RefCountAcquire(const MXREFCOUNT& count) noexcept;
// Stores a count; for an object no other thread can reach.
void RefCountInit(MXREFCOUNT& count, LONG value) noexcept;

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_REFCOUNT_H_
