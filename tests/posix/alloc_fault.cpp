// AllocationsFail for shared objects: through the program's replaced
// operator new, to which the library's allocations bind as well.
#include "alloc_fault.h"

#include "posix/replaced_new.h"

namespace MorvexUNIT {

namespace {

bool IsHuge(std::size_t size, std::size_t) { return size >= kHugeAllocation; }

}  // namespace

struct AllocationsFail::State {};

AllocationsFail::AllocationsFail() { test::g_allocationFails = IsHuge; }
AllocationsFail::~AllocationsFail() { test::g_allocationFails = nullptr; }

}  // namespace MorvexUNIT
