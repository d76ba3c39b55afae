// Slabs and runs of the storage, and the freeing of blocks on any
// thread.
#include "foundation/storage.h"

#include <atomic>
#include <new>

namespace MorvexUNIT::foundation {

namespace {

// Added to a slab's count of live blocks, and to a run's count of live
// slabs, while its owner still cuts from it; far above what a slab or a run
// can hold, so neither reaches 0 before the owner lets go.
constexpr std::int32_t kHeld = 1 << 30;

// Runs grow by a slab each, from the owner's first one, up to a size the
// allocator still serves from its heap rather than with a mapping of its
// own.
constexpr std::int32_t kMaxRunSlabs = 16;

constexpr std::align_val_t kRunAlign{Storage::kSlabSize};

}  // namespace

// The head of every slab. The first slab of a run also counts the run's live
// slabs.
struct Storage::Slab {
  std::atomic<std::int32_t> blocks;  // live blocks (+ kHeld while being cut)
  std::atomic<std::int32_t> slabs;   // first slab only: live slabs of the run (+ kHeld while being cut)
  std::int32_t index;                // the slab's place in its run

  Slab* First() { return reinterpret_cast<Slab*>(reinterpret_cast<char*>(this) - index * kSlabSize); }

  // Drops `count` from the live slabs of the run that starts here; the last
  // gives the run back to the heap.
  void DropSlabs(std::int32_t count) noexcept {
    if (slabs.fetch_sub(count, std::memory_order_acq_rel) == count) ::operator delete(this, kRunAlign);
  }

  // Drops `count` from the live blocks; the last gives the slab back to its
  // run.
  void DropBlocks(std::int32_t count) noexcept {
    if (blocks.fetch_sub(count, std::memory_order_acq_rel) == count) First()->DropSlabs(1);
  }
};

// Blocks start after the slab's head.
static constexpr std::size_t kHeadSize =
    (sizeof(std::int32_t) * 3 + Storage::kBlockAlign - 1) & ~(Storage::kBlockAlign - 1);

Storage::Storage(std::size_t expected) noexcept {
  const std::size_t perSlab = kSlabSize - kHeadSize;
  const std::size_t slabs = (expected + perSlab - 1) / perSlab;
  // The first run is made of m_lastRunSlabs + 1 slabs.
  m_lastRunSlabs = slabs > 1 ? static_cast<std::int32_t>(slabs < kMaxRunSlabs ? slabs : kMaxRunSlabs) - 1 : 0;
}

Storage::~Storage() {
  ReleaseSlab();
  ReleaseRun();
}

void Storage::DropBlocks(void* slab, std::int32_t count) noexcept { static_cast<Slab*>(slab)->DropBlocks(count); }

void Storage::Free(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  MarkFreed(block, Cut(size));
  DropBlocks(SlabOf(block), 1);
}

void Storage::ReleaseSlab() noexcept {
  if (m_slab == nullptr) return;
  m_slab->DropBlocks(kHeld - m_cut);
  m_slab = nullptr;
  m_next = m_end = nullptr;
  m_cut = 0;
}

void Storage::ReleaseRun() noexcept {
  if (m_run == nullptr) return;
  reinterpret_cast<Slab*>(m_run)->DropSlabs(kHeld - m_runCut);
  m_run = nullptr;
  m_runSlabs = m_runCut = 0;
}

void Storage::NextSlab() {
  static_assert(sizeof(Slab) <= kHeadSize, "the head fits before the blocks");
  static_assert(kMaxBlock <= kSlabSize - kHeadSize, "the largest block fits a slab");
  ReleaseSlab();
  if (m_runCut == m_runSlabs) {
    ReleaseRun();
    const std::int32_t slabs = m_lastRunSlabs < kMaxRunSlabs ? m_lastRunSlabs + 1 : kMaxRunSlabs;
    m_run = static_cast<char*>(::operator new(static_cast<std::size_t>(slabs) * kSlabSize, kRunAlign));
    m_runSlabs = m_lastRunSlabs = slabs;
  }
  char* start = m_run + static_cast<std::size_t>(m_runCut) * kSlabSize;
  m_slab = new (start) Slab{{kHeld}, {m_runCut == 0 ? kHeld : 0}, m_runCut};
  ++m_runCut;
  m_next = start + kHeadSize;
  m_end = start + kSlabSize;
}

}  // namespace MorvexUNIT::foundation
