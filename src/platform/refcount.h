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
LONG RefCountRead(const MXREFCOUNT& count) noexcept;
void RefCountInit(MXREFCOUNT& count, LONG value) noexcept;

}  // namespace MorvexUNIT::platform

#endif  // MXUNIT_SRC_PLATFORM_REFCOUNT_H_
