// The C library's allocator, made to fail on request, for the programs that
// sweep allocation failures below operator new (failing_malloc.cpp, the
// target mxunit_failing_malloc, linked into such a program). The program's malloc, calloc and realloc
// replace the C library's for everything in the process, the C library's
// own calls (fopen, fdopen, opendir) included, and hand every other call to
// it. Not for sanitizer builds, which bring their own allocator. One thread
// at a time.
#ifndef MXUNIT_TESTS_SUPPORT_FAILING_MALLOC_H_
#define MXUNIT_TESTS_SUPPORT_FAILING_MALLOC_H_

namespace MorvexUNIT::test {

// Makes the `n`-th call of malloc, calloc or realloc from now fail (null,
// errno ENOMEM), once; 0 makes none fail and leaves MallocFailed's answer as
// it is.
void FailMalloc(long n);

// Whether the call chosen by the last FailMalloc with n > 0 has been reached
// (and failed).
bool MallocFailed();

}  // namespace MorvexUNIT::test

#endif  // MXUNIT_TESTS_SUPPORT_FAILING_MALLOC_H_
