// The replaced global operator new and delete, asking g_allocationFails. The
// plain and the nothrow forms are both replaced, since a sanitizer runtime
// would otherwise provide them apart.
#include "posix/replaced_new.h"

#include <cstdlib>
#include <new>

namespace MorvexUNIT {

bool (*g_allocationFails)(std::size_t size) = nullptr;

}  // namespace MorvexUNIT

// GCC takes the replaced operators for a mismatched malloc/free pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (MorvexUNIT::g_allocationFails != nullptr && MorvexUNIT::g_allocationFails(size)) throw std::bad_alloc();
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
