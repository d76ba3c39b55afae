// AllocationsFail for shared objects: through the program's replaced
// operator new, to which the library's allocations bind as well.
#include "support/alloc_fault.h"

#include "support/replaced_new.h"

namespace MorvexUNIT::test {

namespace {

bool IsHuge(std::size_t size, std::size_t) { return size >= kHugeAllocation; }

}  // namespace

struct AllocationsFail::State {};

AllocationsFail::AllocationsFail() { g_allocationFails = IsHuge; }
AllocationsFail::~AllocationsFail() { g_allocationFails = nullptr; }

}  // namespace MorvexUNIT::test
