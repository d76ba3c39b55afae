// Reference counts over the Interlocked functions (full barriers).
#include "platform/refcount.h"

namespace MorvexUNIT::platform {

LONG RefCountIncrement(MXREFCOUNT& count) noexcept { return InterlockedIncrement(&count); }

LONG RefCountDecrement(MXREFCOUNT& count) noexcept { return InterlockedDecrement(&count); }

LONG RefCountRead(const MXREFCOUNT& count) noexcept { return count; }

void RefCountInit(MXREFCOUNT& count, LONG value) noexcept { count = value; }

}  // namespace MorvexUNIT::platform
