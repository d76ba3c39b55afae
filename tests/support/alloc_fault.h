// Allocation failures for the tests, through the library's allocation seam
// (seam/seam.h): a program that links the seam (mxunit_link SEAM, then
// mxunit_alloc_fault) decides here which allocation fails. The seam asks
// before every allocation of the library's code; on Linux the program's
// malloc, calloc and realloc ask as well (failing_malloc_posix.cpp, through
// mxunit_failing_malloc), so that the C library's allocations inside the
// library's calls (fopen's stream) fail too. One thread at a time.
#ifndef MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_
#define MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_

#include <cstddef>

namespace MorvexUNIT::test {

// Asked before every allocation with its size and alignment (that of the
// aligned forms of operator new, else 0), before the countdown: true makes
// that allocation fail (null, the start: none is asked).
extern bool (*g_allocationFails)(std::size_t size, std::size_t alignment);

// Makes the `n`-th allocation from now fail, once (later ones succeed
// again); 0 makes none fail and leaves AllocationFailed's answer as it is.
void FailAllocation(long n);

// Whether the allocation chosen by the last FailAllocation with n > 0 has
// been reached (and failed).
bool AllocationFailed();

// The blocks of the aligned forms of operator new that the library holds.
long LiveAlignedAllocations();

// Runs `call` with its `n`-th allocation failing and returns its result.
template <typename F>
auto WithFailingAllocation(long n, F call) {
  FailAllocation(n);
  auto result = call();
  FailAllocation(0);
  return result;
}

// The size from which allocations fail under AllocationsFail.
constexpr std::size_t kHugeAllocation = std::size_t{64} << 20;

// While it lives, every allocation of kHugeAllocation bytes or more fails,
// while smaller ones still succeed.
class AllocationsFail {
 public:
  AllocationsFail();
  ~AllocationsFail();
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;

 private:
  bool (*m_previous)(std::size_t, std::size_t);
};

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_ALLOC_FAULT_H_
