// The global operator new of the test programs that make allocations fail
// (replaced_new.cpp beside this file, linked into such a program through the
// mxunit_replaced_new target; POSIX only). A shared object's allocations bind to the
// program's replacement as well, so the library's allocations go through it;
// every form is replaced (plain, array, nothrow, aligned), since a sanitizer
// runtime would otherwise provide the forms left out. One thread at a time.
#ifndef MXUNIT_TESTS_SUPPORT_REPLACED_NEW_H_
#define MXUNIT_TESTS_SUPPORT_REPLACED_NEW_H_

#include <cstddef>

namespace MorvexUNIT::test {

// Asked before every allocation with its size and alignment (that of the
// aligned forms, else 0): true makes that allocation fail (null, the start:
// none is asked).
extern bool (*g_allocationFails)(std::size_t size, std::size_t alignment);

// Makes the `n`-th allocation from now fail, once (later ones succeed
// again); 0 makes none fail and leaves AllocationFailed's answer as it is.
void FailAllocation(long n);

// Whether the allocation chosen by the last FailAllocation with n > 0 has
// been reached (and failed).
bool AllocationFailed();

// The blocks of the aligned forms allocated and not yet freed.
int LiveAlignedAllocations();

// Runs `call` with its `n`-th allocation failing and returns its result.
template <typename F>
auto WithFailingAllocation(long n, F call) {
  FailAllocation(n);
  auto result = call();
  FailAllocation(0);
  return result;
}

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_REPLACED_NEW_H_
