// A replaced global operator new whose N-th allocation fails, for test
// programs that drive code into running out of memory. It replaces the plain
// and the nothrow form (which a sanitizer runtime would otherwise provide
// apart); the library resolves operator new to it as well (not so on
// Windows, where the DLL carries its own runtime). Replacement operators
// cannot be inline: include this header in one source file of a program.
#ifndef MXUNIT_TESTS_POSIX_FAILING_ALLOCATION_H_
#define MXUNIT_TESTS_POSIX_FAILING_ALLOCATION_H_

#include <cstdlib>
#include <new>

// Counts down to the allocation that fails: 0 means none fails; 1 makes the
// next one fail, after which the count stays 0.
inline int g_allocationsBeforeFailure = 0;

// GCC takes the replaced operators for a mismatched malloc/free pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (g_allocationsBeforeFailure > 0 && --g_allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Runs `call` with its `n`-th allocation failing and returns its result.
template <typename F>
auto WithFailingAllocation(int n, F call) {
  g_allocationsBeforeFailure = n;
  auto result = call();
  g_allocationsBeforeFailure = 0;
  return result;
}

#endif  // MXUNIT_TESTS_POSIX_FAILING_ALLOCATION_H_
