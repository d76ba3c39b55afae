// The seam's hook and counts, and what it exports. Process-wide atomics, so
// that allocations on other threads stay well defined while a hook is in
// place.
#include "seam/seam.h"

#include <atomic>

namespace {

std::atomic<MXAllocHook> g_hook{nullptr};
std::atomic<int> g_inAllocator{0};
std::atomic<long> g_liveAligned{0};

bool Ask(std::size_t size, std::size_t alignment) {
  const MXAllocHook hook = g_hook.load(std::memory_order_acquire);
  return hook != nullptr && hook(size, alignment);
}

}  // namespace

extern "C" {

void MXAllocSeamSetHook(MXAllocHook hook) { g_hook.store(hook, std::memory_order_release); }

bool MXAllocSeamFails(std::size_t size, std::size_t alignment) {
  return g_inAllocator.load(std::memory_order_relaxed) == 0 && Ask(size, alignment);
}

long MXAllocSeamLiveAligned() { return g_liveAligned.load(std::memory_order_relaxed); }

}  // extern "C"

namespace MorvexUNIT::seam {

bool LibraryAllocationFails(std::size_t size, std::size_t alignment) noexcept { return Ask(size, alignment); }

InAllocator::InAllocator() noexcept { g_inAllocator.fetch_add(1, std::memory_order_relaxed); }
InAllocator::~InAllocator() { g_inAllocator.fetch_sub(1, std::memory_order_relaxed); }

void AlignedAllocated() noexcept { g_liveAligned.fetch_add(1, std::memory_order_relaxed); }
void AlignedFreed() noexcept { g_liveAligned.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace MorvexUNIT::seam
