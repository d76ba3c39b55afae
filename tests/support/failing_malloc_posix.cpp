// The program's malloc, calloc and realloc (and free, which goes with
// them): each asks the library's allocation seam first (MXAllocSeamFails,
// which the seam answers "no" for the calls it makes itself, already asked
// for), then hands the call to the allocator below: the sanitizer's when
// the program runs under one, else the C library's. They replace the C
// library's for everything in the process, the C library's own calls
// (fopen, fdopen, opendir) included. Nothing here may allocate.
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "seam/seam.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
// A sanitizer's allocator, when its runtime is loaded.
void* __interceptor_malloc(std::size_t size) __attribute__((weak));
void* __interceptor_calloc(std::size_t count, std::size_t size) __attribute__((weak));
void* __interceptor_realloc(void* block, std::size_t size) __attribute__((weak));
void __interceptor_free(void* block) __attribute__((weak));
}

namespace {

bool Refused(std::size_t size) {
  if (!MXAllocSeamFails(size, 0)) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (Refused(size)) return nullptr;
  return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (Refused(size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size)) return nullptr;
  return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

// A realloc to 0 bytes frees, and is not refused.
void* realloc(void* block, std::size_t size) {
  if (size != 0 && Refused(size)) return nullptr;
  return __interceptor_realloc != nullptr ? __interceptor_realloc(block, size) : __libc_realloc(block, size);
}

void free(void* block) {
  if (__interceptor_free != nullptr) {
    __interceptor_free(block);
  } else {
    __libc_free(block);
  }
}

}  // extern "C"
