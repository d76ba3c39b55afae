// The global operator new of the test programs that make allocations fail
// (tests/posix/replaced_new.cpp). A shared object's allocations bind to the
// program's replacement as well, so the library's allocations go through it.
#ifndef MXUNIT_TESTS_POSIX_REPLACED_NEW_H_
#define MXUNIT_TESTS_POSIX_REPLACED_NEW_H_

#include <cstddef>

namespace MorvexUNIT {

// Asked before every allocation with its size: true makes that allocation
// throw std::bad_alloc (null, the start: none fails). One thread at a time.
extern bool (*g_allocationFails)(std::size_t size);

}  // namespace MorvexUNIT

#endif  // MXUNIT_TESTS_POSIX_REPLACED_NEW_H_
