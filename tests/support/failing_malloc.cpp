// malloc, calloc and realloc that count down to the call FailMalloc chose
// and make it fail; the memory itself comes from the C library's allocator
// (its __libc_ entry points), so that free of either kind of block is the
// same free.
#include "support/failing_malloc.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace MorvexUNIT::test {

namespace {

long g_countdown = 0;  // calls left until the one that fails; 0: none
bool g_failed = false;

bool FailsNow() {
  if (g_countdown == 0 || --g_countdown != 0) return false;
  g_failed = true;
  errno = ENOMEM;
  return true;
}

}  // namespace

void FailMalloc(long n) {
  g_countdown = n;
  if (n != 0) g_failed = false;
}

bool MallocFailed() { return g_failed; }

}  // namespace MorvexUNIT::test

extern "C" {

void* malloc(std::size_t size) { return MorvexUNIT::test::FailsNow() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) {
  return MorvexUNIT::test::FailsNow() ? nullptr : __libc_calloc(count, size);
}

// A realloc to 0 bytes frees, and cannot fail.
void* realloc(void* block, std::size_t size) {
  return size != 0 && MorvexUNIT::test::FailsNow() ? nullptr : __libc_realloc(block, size);
}

void free(void* block) { __libc_free(block); }

}  // extern "C"
