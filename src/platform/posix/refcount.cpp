// Reference counts over std::atomic.
#include "platform/refcount.h"

namespace MorvexUNIT::platform {

// Relaxed order suffices here, since adding a reference publishes no other memory.
LONG RefCountIncrement(MXREFCOUNT& count) noexcept { return count.fetch_add(1, std::memory_order_relaxed) + 1; }

// fetch_sub returns the old count, so 1 gives 0 here. Release publishes this holder's writes, and
// acquire lets the thread that reaches 0 see them.
LONG RefCountDecrement(MXREFCOUNT& count) noexcept { return count.fetch_sub(1, std::memory_order_acq_rel) - 1; }

LONG RefCountDrop(MXREFCOUNT& count, LONG n) noexcept { return count.fetch_sub(n, std::memory_order_acq_rel) - n; }

LONG RefCountRead(const MXREFCOUNT& count) noexcept { return count.load(std::memory_order_relaxed); }

LONG RefCountAcquire(const MXREFCOUNT& count) noexcept { return count.load(std::memory_order_acquire); }

void RefCountInit(MXREFCOUNT& count, LONG value) noexcept { count.store(value, std::memory_order_relaxed); }

}  // namespace MorvexUNIT::platform
