// The replaced global operator new and delete: every form, asking
// g_allocationFails and counting down to the allocation FailAllocation chose.
#include "support/replaced_new.h"

#include <cstdlib>
#include <new>

namespace MorvexUNIT::test {

// Routes the allocation operators through Allocate, which first asks FailsNow whether to fail and
// otherwise takes memory from malloc or posix_memalign. A refused request leaves a null pointer
// there, which becomes std::bad_alloc or a null result, depending on the operator form. The
// countdown, the failure flag and the live count are plain globals without locking.
bool (*g_allocationFails)(std::size_t size, std::size_t alignment) = nullptr;

namespace {

long g_countdown = 0;  // allocations left until the one that fails; 0: none
bool g_failed = false;
int g_liveAligned = 0;

// The hook is asked first, and a failure it causes neither uses up the countdown nor sets
// g_failed. With g_countdown at 2, the first call lowers it to 1 and passes, the second reaches 0
// and fails, and later calls find 0 and pass.
bool FailsNow(std::size_t size, std::size_t alignment) {
  if (g_allocationFails != nullptr && g_allocationFails(size, alignment)) return true;
  if (g_countdown == 0 || --g_countdown != 0) return false;
  g_failed = true;
  return true;
}

}  // namespace

void FailAllocation(long n) {
  g_countdown = n;
  // WithFailingAllocation ends with a call for 0, so its caller can still ask AllocationFailed
  // afterwards.
  if (n != 0) g_failed = false;
}

bool AllocationFailed() { return g_failed; }

int LiveAlignedAllocations() { return g_liveAligned; }

}  // namespace MorvexUNIT::test

namespace {

// `alignment` is that of the aligned forms, 0 for the others.
void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  void* p = nullptr;
  if (!MorvexUNIT::test::FailsNow(size, alignment)) {
    // malloc may return null for 0 bytes, which would pass for a failure below.
    if (size == 0) size = 1;
    // posix_memalign needs a multiple of the pointer size, so with 8-byte pointers an alignment of
    // 4 is raised to 8.
    if (alignment == 0) {
      p = std::malloc(size);
    } else if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) != 0) {
      p = nullptr;
    } else {
      ++MorvexUNIT::test::g_liveAligned;
    }
  }
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

void FreeAligned(void* p) noexcept {
  // Deleting null is allowed and must not lower a count that no allocation raised.
  if (p == nullptr) return;
  --MorvexUNIT::test::g_liveAligned;
  std::free(p);
}

}  // namespace

// GCC takes the replaced operators for a mismatched malloc/free pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) { return Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The aligned forms go through FreeAligned so that the live count falls again.
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
