// The countdown of the allocation failures, installed as the seam's hook
// when the program starts.
#include "support/alloc_fault.h"

#include "seam/seam.h"

namespace MorvexUNIT::test {

bool (*g_allocationFails)(std::size_t size, std::size_t alignment) = nullptr;

namespace {

long g_countdown = 0;  // allocations left until the one that fails; 0: none
bool g_failed = false;

bool FailsNow(std::size_t size, std::size_t alignment) {
  if (g_allocationFails != nullptr && g_allocationFails(size, alignment)) return true;
  if (g_countdown == 0 || --g_countdown != 0) return false;
  g_failed = true;
  return true;
}

const bool g_installed = (MXAllocSeamSetHook(FailsNow), true);

bool IsHuge(std::size_t size, std::size_t) { return size >= kHugeAllocation; }

}  // namespace

void FailAllocation(long n) {
  static_cast<void>(g_installed);
  g_countdown = n;
  if (n != 0) g_failed = false;
}

bool AllocationFailed() { return g_failed; }

long LiveAlignedAllocations() { return MXAllocSeamLiveAligned(); }

AllocationsFail::AllocationsFail() : m_previous(g_allocationFails) { g_allocationFails = IsHuge; }
AllocationsFail::~AllocationsFail() { g_allocationFails = m_previous; }

}  // namespace MorvexUNIT::test
