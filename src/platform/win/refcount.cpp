// Reference counts over the Interlocked functions (full barriers).
#include "platform/refcount.h"

namespace MorvexUNIT::platform {

LONG RefCountIncrement(MXREFCOUNT& count) noexcept { return InterlockedIncrement(&count); }

LONG RefCountDecrement(MXREFCOUNT& count) noexcept { return InterlockedDecrement(&count); }

// InterlockedExchangeAdd returns the count from before the addition, so n is taken off again: a
// count of 5 with n = 2 returns 5 - 2 = 3.
LONG RefCountDrop(MXREFCOUNT& count, LONG n) noexcept { return InterlockedExchangeAdd(&count, -n) - n; }

LONG RefCountRead(const MXREFCOUNT& count) noexcept { return count; }

LONG RefCountAcquire(const MXREFCOUNT& count) noexcept { return __atomic_load_n(&count, __ATOMIC_ACQUIRE); }

// A plain store without a barrier, so no other thread may use the count yet.
void RefCountInit(MXREFCOUNT& count, LONG value) noexcept { count = value; }

}  // namespace MorvexUNIT::platform
