// The allocators of the seam (seam.h): wrappers of the library's references
// to operator new (every form), the aligned forms of operator delete (for
// the count of live aligned blocks), malloc, calloc and realloc, each named
// "__wrap_<symbol>" and calling "__real_<symbol>", as the linker's
// --wrap=<symbol> routes them (the list of symbols is in src/CMakeLists.txt,
// MXUNIT_SEAM_WRAPPED); and the explicit instantiations of the library's
// strings. Linked from an archive whose symbols stay inside the module
// that links it (--exclude-libs), so that the library's strings bind to
// these instantiations and to nothing else.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "mxunit/types.h"
#include "seam/seam.h"

// The members of the library's strings, instantiated here.
template class std::basic_string<char>;
template class std::basic_string<MXWCHAR>;

// std::size_t in mangled names: unsigned int (j), unsigned long (m) or
// unsigned long long (y).
#if SIZE_MAX == 0xFFFFFFFFu
#define MXUNIT_SEAM_SIZE j
#elif defined(_WIN64)
#define MXUNIT_SEAM_SIZE y
#else
#define MXUNIT_SEAM_SIZE m
#endif
#define MXUNIT_SEAM_CAT_(a, b, c) a##b##c
#define MXUNIT_SEAM_CAT(a, b, c) MXUNIT_SEAM_CAT_(a, b, c)
// The wrapper and the real function of the operator _Z<op><size><rest>.
#define MXUNIT_SEAM_WRAP(op, rest) MXUNIT_SEAM_CAT(__wrap__Z, op, MXUNIT_SEAM_CAT(MXUNIT_SEAM_SIZE, rest, ))
#define MXUNIT_SEAM_REAL(op, rest) MXUNIT_SEAM_CAT(__real__Z, op, MXUNIT_SEAM_CAT(MXUNIT_SEAM_SIZE, rest, ))

namespace {

using MorvexUNIT::seam::AlignedAllocated;
using MorvexUNIT::seam::AlignedFreed;
using MorvexUNIT::seam::InAllocator;
using MorvexUNIT::seam::LibraryAllocationFails;

std::size_t AlignmentOf(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

// A throwing form: std::bad_alloc when the hook refuses, else what the real
// form gives.
template <class Real>
void* Throwing(std::size_t size, std::size_t alignment, Real real) {
  if (LibraryAllocationFails(size, alignment)) throw std::bad_alloc();
  const InAllocator in;
  void* block = real();
  if (alignment != 0) AlignedAllocated();
  return block;
}

// A nothrow form: null when the hook refuses.
template <class Real>
void* Nothrow(std::size_t size, std::size_t alignment, Real real) noexcept {
  if (LibraryAllocationFails(size, alignment)) return nullptr;
  const InAllocator in;
  void* block = real();
  if (alignment != 0 && block != nullptr) AlignedAllocated();
  return block;
}

// A C allocation: null with errno ENOMEM when the hook refuses.
template <class Real>
void* CAllocation(std::size_t size, Real real) noexcept {
  if (LibraryAllocationFails(size, 0)) {
    errno = ENOMEM;
    return nullptr;
  }
  const InAllocator in;
  return real();
}

}  // namespace

extern "C" {

void* MXUNIT_SEAM_REAL(nw, )(std::size_t);
void* MXUNIT_SEAM_REAL(na, )(std::size_t);
void* MXUNIT_SEAM_REAL(nw, RKSt9nothrow_t)(std::size_t, const std::nothrow_t&) noexcept;
void* MXUNIT_SEAM_REAL(na, RKSt9nothrow_t)(std::size_t, const std::nothrow_t&) noexcept;
void* MXUNIT_SEAM_REAL(nw, St11align_val_t)(std::size_t, std::align_val_t);
void* MXUNIT_SEAM_REAL(na, St11align_val_t)(std::size_t, std::align_val_t);
void* MXUNIT_SEAM_REAL(nw, St11align_val_tRKSt9nothrow_t)(std::size_t, std::align_val_t,
                                                          const std::nothrow_t&) noexcept;
void* MXUNIT_SEAM_REAL(na, St11align_val_tRKSt9nothrow_t)(std::size_t, std::align_val_t,
                                                          const std::nothrow_t&) noexcept;
void __real__ZdlPvSt11align_val_t(void*, std::align_val_t) noexcept;
void __real__ZdaPvSt11align_val_t(void*, std::align_val_t) noexcept;
void MXUNIT_SEAM_CAT(__real__ZdlPv, MXUNIT_SEAM_SIZE, St11align_val_t)(void*, std::size_t, std::align_val_t) noexcept;
void MXUNIT_SEAM_CAT(__real__ZdaPv, MXUNIT_SEAM_SIZE, St11align_val_t)(void*, std::size_t, std::align_val_t) noexcept;
void __real__ZdlPvSt11align_val_tRKSt9nothrow_t(void*, std::align_val_t, const std::nothrow_t&) noexcept;
void __real__ZdaPvSt11align_val_tRKSt9nothrow_t(void*, std::align_val_t, const std::nothrow_t&) noexcept;
void* __real_malloc(std::size_t);
void* __real_calloc(std::size_t, std::size_t);
void* __real_realloc(void*, std::size_t);

void* MXUNIT_SEAM_WRAP(nw, )(std::size_t size) {
  return Throwing(size, 0, [&] { return MXUNIT_SEAM_REAL(nw, )(size); });
}
void* MXUNIT_SEAM_WRAP(na, )(std::size_t size) {
  return Throwing(size, 0, [&] { return MXUNIT_SEAM_REAL(na, )(size); });
}
void* MXUNIT_SEAM_WRAP(nw, RKSt9nothrow_t)(std::size_t size, const std::nothrow_t& tag) noexcept {
  return Nothrow(size, 0, [&] { return MXUNIT_SEAM_REAL(nw, RKSt9nothrow_t)(size, tag); });
}
void* MXUNIT_SEAM_WRAP(na, RKSt9nothrow_t)(std::size_t size, const std::nothrow_t& tag) noexcept {
  return Nothrow(size, 0, [&] { return MXUNIT_SEAM_REAL(na, RKSt9nothrow_t)(size, tag); });
}
void* MXUNIT_SEAM_WRAP(nw, St11align_val_t)(std::size_t size, std::align_val_t alignment) {
  return Throwing(size, AlignmentOf(alignment), [&] { return MXUNIT_SEAM_REAL(nw, St11align_val_t)(size, alignment); });
}
void* MXUNIT_SEAM_WRAP(na, St11align_val_t)(std::size_t size, std::align_val_t alignment) {
  return Throwing(size, AlignmentOf(alignment), [&] { return MXUNIT_SEAM_REAL(na, St11align_val_t)(size, alignment); });
}
void* MXUNIT_SEAM_WRAP(nw, St11align_val_tRKSt9nothrow_t)(std::size_t size, std::align_val_t alignment,
                                                          const std::nothrow_t& tag) noexcept {
  return Nothrow(size, AlignmentOf(alignment),
                 [&] { return MXUNIT_SEAM_REAL(nw, St11align_val_tRKSt9nothrow_t)(size, alignment, tag); });
}
void* MXUNIT_SEAM_WRAP(na, St11align_val_tRKSt9nothrow_t)(std::size_t size, std::align_val_t alignment,
                                                          const std::nothrow_t& tag) noexcept {
  return Nothrow(size, AlignmentOf(alignment),
                 [&] { return MXUNIT_SEAM_REAL(na, St11align_val_tRKSt9nothrow_t)(size, alignment, tag); });
}

void __wrap__ZdlPvSt11align_val_t(void* block, std::align_val_t alignment) noexcept {
  if (block != nullptr) AlignedFreed();
  __real__ZdlPvSt11align_val_t(block, alignment);
}
void __wrap__ZdaPvSt11align_val_t(void* block, std::align_val_t alignment) noexcept {
  if (block != nullptr) AlignedFreed();
  __real__ZdaPvSt11align_val_t(block, alignment);
}
void MXUNIT_SEAM_CAT(__wrap__ZdlPv, MXUNIT_SEAM_SIZE, St11align_val_t)(void* block, std::size_t size,
                                                                       std::align_val_t alignment) noexcept {
  if (block != nullptr) AlignedFreed();
  MXUNIT_SEAM_CAT(__real__ZdlPv, MXUNIT_SEAM_SIZE, St11align_val_t)(block, size, alignment);
}
void MXUNIT_SEAM_CAT(__wrap__ZdaPv, MXUNIT_SEAM_SIZE, St11align_val_t)(void* block, std::size_t size,
                                                                       std::align_val_t alignment) noexcept {
  if (block != nullptr) AlignedFreed();
  MXUNIT_SEAM_CAT(__real__ZdaPv, MXUNIT_SEAM_SIZE, St11align_val_t)(block, size, alignment);
}
void __wrap__ZdlPvSt11align_val_tRKSt9nothrow_t(void* block, std::align_val_t alignment,
                                                const std::nothrow_t& tag) noexcept {
  if (block != nullptr) AlignedFreed();
  __real__ZdlPvSt11align_val_tRKSt9nothrow_t(block, alignment, tag);
}
void __wrap__ZdaPvSt11align_val_tRKSt9nothrow_t(void* block, std::align_val_t alignment,
                                                const std::nothrow_t& tag) noexcept {
  if (block != nullptr) AlignedFreed();
  __real__ZdaPvSt11align_val_tRKSt9nothrow_t(block, alignment, tag);
}

void* __wrap_malloc(std::size_t size) {
  return CAllocation(size, [&] { return __real_malloc(size); });
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
  const std::size_t total = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
  return CAllocation(total, [&] { return __real_calloc(count, size); });
}

// A realloc to 0 bytes frees the block and is not refused; a refused one
// leaves the block as it was.
void* __wrap_realloc(void* block, std::size_t size) {
  if (size == 0) return __real_realloc(block, size);
  return CAllocation(size, [&] { return __real_realloc(block, size); });
}

}  // extern "C"
