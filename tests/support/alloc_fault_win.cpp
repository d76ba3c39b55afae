// AllocationsFail for a DLL: the DLL's allocations go to the C runtime's heap
// directly, past any operator new of the program, so the fault fills the
// process's address space instead. It reserves (without committing, so no
// memory is used) every free block of 64 KiB or more; a large allocation
// then finds no room, while small ones are still served from the heap's
// committed pages.
#include <windows.h>

#include <vector>

#include "support/alloc_fault.h"

namespace MorvexUNIT::test {

namespace {

constexpr SIZE_T kLargestBlock = SIZE_T{1} << 30;
constexpr SIZE_T kSmallestBlock = SIZE_T{64} << 10;  // the allocation granularity
constexpr std::size_t kMaxBlocks = 1 << 16;

}  // namespace

struct AllocationsFail::State {
  std::vector<void*> blocks;
};

AllocationsFail::AllocationsFail() : m_state(std::make_unique<State>()) {
  m_state->blocks.reserve(kMaxBlocks);  // no allocation while the space fills
  for (SIZE_T size = kLargestBlock; size >= kSmallestBlock; size /= 2) {
    while (m_state->blocks.size() < kMaxBlocks) {
      void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
      if (block == nullptr) break;
      m_state->blocks.push_back(block);
    }
  }
}

AllocationsFail::~AllocationsFail() {
  for (void* block : m_state->blocks) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace MorvexUNIT::test
