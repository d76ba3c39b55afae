// Storage that one owner fills and anyone empties: small aligned slabs from
// which blocks are cut, and the operators that route a class to it. The
// configuration reader keeps everything one load makes in one
// (config/builder.cpp), and CMXList frees the list nodes cut from one.
// Internal to the library.
//
// The owner bumps a pointer through its current slab on its own thread.
// Every slab counts its live blocks atomically, so a block may be freed on
// any thread, at any time (copies share name records and comments, a removed
// item may outlive its document): a block finds its slab by masking its
// address, and the slab goes back when its last block is freed. A thread that
// frees many blocks at once (a document's teardown) counts them in a Batch,
// which takes one locked operation for each run of blocks from one slab
// rather than one per block. Slabs are cut from runs of the heap, taken with
// the global aligned operator new and kept below the allocator's mmap
// threshold; a run goes back when its last slab does. The owner holds its
// current slab and run until it is destroyed, so neither is given back while
// it is still being cut. A freed block is never cut again; the memory
// checkers are told of it (foundation/memcheck.h).
#ifndef MXUNIT_SRC_FOUNDATION_STORAGE_H_
#define MXUNIT_SRC_FOUNDATION_STORAGE_H_

#include <cstddef>
#include <cstdint>

#include "foundation/memcheck.h"

namespace MorvexUNIT::foundation {

class Storage {
 public:
  // The size and alignment of a slab; a block never crosses a slab's end.
  static constexpr std::size_t kSlabSize = 4096;
  // Blocks are cut at multiples of this; it suits every class the reader makes.
  static constexpr std::size_t kBlockAlign = 8;
  // The largest block a slab can hold.
  static constexpr std::size_t kMaxBlock = 2048;

  // `expected` is how many bytes of blocks the owner expects to take: the
  // first run is sized for them (within the run limit), so that a small
  // owner takes one run. 0 starts with the smallest run.
  explicit Storage(std::size_t expected = 0) noexcept;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  // Lets go of the current slab and run: from then on they go back when
  // their last block is freed (at once when none is live).
  ~Storage();

  // A block of `size` bytes (at most kMaxBlock), aligned to kBlockAlign.
  // Throws std::bad_alloc when a new run cannot be had; the storage is then
  // as it was. For the owning thread only.
  void* Allocate(std::size_t size) {
    size = Cut(size);
    if (static_cast<std::size_t>(m_end - m_next) < size) NextSlab();
    void* block = m_next;
    m_next += size;
    ++m_cut;
    return block;
  }

  // Frees a block that Allocate returned for `size` bytes, on any thread;
  // it gives its slab back (and the slab's run) when it was the last one
  // live. A size of 0 stands for one not known (the memory checkers are then
  // not told). Null does nothing.
  static void Free(void* block, std::size_t size) noexcept;

  // Frees blocks on one thread, counting consecutive blocks of one slab and
  // giving the count to the slab in one locked operation, when a block of
  // another slab comes or the batch is flushed or destroyed. A slab cannot go
  // back while a batch still holds a count for it, so the delay is safe.
  class Batch {
   public:
    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { Flush(); }

    // As Storage::Free, counted here.
    void Free(void* block, std::size_t size) noexcept {
      MarkFreed(block, Cut(size));
      void* slab = SlabOf(block);
      if (slab != m_slab) {
        Flush();
        m_slab = slab;
      }
      ++m_count;
    }

    // Gives the counted blocks to their slab.
    void Flush() noexcept {
      if (m_count != 0) DropBlocks(m_slab, m_count);
      m_slab = nullptr;
      m_count = 0;
    }

   private:
    void* m_slab = nullptr;
    std::int32_t m_count = 0;
  };

 private:
  struct Slab;

  // The bytes a block of `size` bytes takes.
  static constexpr std::size_t Cut(std::size_t size) { return (size + kBlockAlign - 1) & ~(kBlockAlign - 1); }
  static void* SlabOf(void* block) {
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kSlabSize} - 1));
  }
  // Drops `count` live blocks of `slab`.
  static void DropBlocks(void* slab, std::int32_t count) noexcept;

  // Lets go of the current slab and starts the next, from the current run
  // or a new one.
  void NextSlab();
  void ReleaseSlab() noexcept;
  void ReleaseRun() noexcept;

  char* m_next = nullptr;  // the free part of the current slab
  char* m_end = nullptr;
  Slab* m_slab = nullptr;           // the slab being cut, or null
  std::int32_t m_cut = 0;           // blocks cut from it
  char* m_run = nullptr;            // the run slabs are cut from, or null
  std::int32_t m_runSlabs = 0;      // slabs in it
  std::int32_t m_runCut = 0;        // slabs cut from it
  std::int32_t m_lastRunSlabs = 0;  // the size of the latest run, in slabs
};

// Class operators for an object that lives in a Storage: `new (storage)
// T(...)` places it there, and deleting it (through any base, as the virtual
// destructors do) frees its block. Derive from it alongside the object's
// class.
struct StoredObject {
  static void* operator new(std::size_t size, Storage& storage) { return storage.Allocate(size); }
  // Used when the constructor throws.
  static void operator delete(void* block, Storage&) noexcept { Storage::Free(block, 0); }
  // The size is the deleted object's own, also through a base.
  static void operator delete(void* block, std::size_t size) noexcept { Storage::Free(block, size); }
};

}  // namespace MorvexUNIT::foundation

#endif  // MXUNIT_SRC_FOUNDATION_STORAGE_H_
