// The library's own access to the reference count of a CMXUnknown: counting
// the references of objects that no other thread can reach yet without
// locked operations, and giving back several references at once. Internal to
// the library.
#ifndef MXUNIT_SRC_FOUNDATION_UNKNOWN_INTERNAL_H_
#define MXUNIT_SRC_FOUNDATION_UNKNOWN_INTERNAL_H_

#include "mxunit/object.h"
#include "platform/refcount.h"

namespace MorvexUNIT {

struct CMXUnknown::Internal {
  // Adds `n` references to an object that no other thread can reach yet
  // (one a load is making), without a locked operation.
  static void AddUnshared(CMXUnknown& object, LONG n) noexcept {
    platform::RefCountInit(object.m_refs, platform::RefCountRead(object.m_refs) + n);
  }

  // Gives back `n` references that the caller holds. True when they were the
  // last: the caller then destroys the object (its count is left as it
  // was). When they are all the references there are, no other thread holds
  // one or can take one, so no locked operation is needed; the acquiring
  // read sees what the threads that released theirs wrote before.
  static bool Drop(CMXUnknown& object, LONG n) noexcept {
    if (platform::RefCountAcquire(object.m_refs) == n) return true;
    return platform::RefCountDrop(object.m_refs, n) == 0;
  }
};

}  // namespace MorvexUNIT

#endif  // MXUNIT_SRC_FOUNDATION_UNKNOWN_INTERNAL_H_
