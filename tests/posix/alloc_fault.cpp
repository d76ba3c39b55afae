// AllocationsFail for shared objects: the program replaces the global
// operator new, to which the library's allocations bind as well. The plain
// and the nothrow forms are both replaced, since a sanitizer runtime would
// otherwise provide them apart.
#include <cstdlib>
#include <new>

#include "alloc_fault.h"

namespace {

bool g_hugeAllocationsFail = false;

}  // namespace

// GCC takes the replaced operators for a mismatched malloc/free pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (g_hugeAllocationsFail && size >= MorvexUNIT::kHugeAllocation) throw std::bad_alloc();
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

namespace MorvexUNIT {

struct AllocationsFail::State {};

AllocationsFail::AllocationsFail() { g_hugeAllocationsFail = true; }
AllocationsFail::~AllocationsFail() { g_hugeAllocationsFail = false; }

}  // namespace MorvexUNIT
