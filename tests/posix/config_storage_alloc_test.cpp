// A load's storage seen from the heap: runs go back with their last block,
// the slab being cut stays while the load holds it, blocks are aligned and
// never cross a slab, and a run the heap refuses ends the load with -1 and
// leaks nothing. The program replaces the aligned operator new and delete,
// which the storage takes its runs from (the library resolves them to these
// as well; not so on Windows, where the DLL carries its own runtime), to
// count the live runs and to refuse one on request. The storage itself is
// compiled into the program too, so that it can be driven directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "foundation/storage.h"
#include "config_test_util.h"

namespace {

std::atomic<int> g_liveRuns{0};
int g_runsBeforeFailure = 0;  // 0: none fails

}  // namespace

void* operator new(std::size_t size, std::align_val_t align) {
  if (g_runsBeforeFailure > 0 && --g_runsBeforeFailure == 0) throw std::bad_alloc();
  const auto alignment = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) {
    ++g_liveRuns;
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept {
  if (p == nullptr) return;
  --g_liveRuns;
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { operator delete(p, align); }

namespace MorvexUNIT {
namespace {

using foundation::Storage;

// A text of many sections, enough for several runs.
MXString ManySections() {
  std::string text;
  for (int s = 0; s < 2000; ++s) text += "[section" + std::to_string(s) + "]\nkey=value\n";
  return test::Wide(text);
}

TEST(CfgStorage, RunsGoBackWithTheirLastBlock) {
  std::vector<void*> blocks;
  {
    Storage storage;
    for (int i = 0; i < 4000; ++i) blocks.push_back(storage.Allocate(160));
  }
  EXPECT_GT(g_liveRuns, 2);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) Storage::Free(blocks[i]);
  EXPECT_EQ(g_liveRuns, 1);  // the run of the one block still live
  Storage::Free(blocks.back());
  EXPECT_EQ(g_liveRuns, 0);
}

TEST(CfgStorage, SlabBeingCutStaysWhileTheLoadHoldsIt) {
  {
    Storage storage;
    char* first = static_cast<char*>(storage.Allocate(64));
    Storage::Free(first);
    EXPECT_EQ(g_liveRuns, 1);
    char* second = static_cast<char*>(storage.Allocate(64));
    EXPECT_EQ(second, first + 64);  // cut on from the same slab, which was not given back
    Storage::Free(second);
    EXPECT_EQ(g_liveRuns, 1);
  }
  EXPECT_EQ(g_liveRuns, 0);  // let go with no live block: back at once
}

TEST(CfgStorage, BlocksAreAlignedAndStayWithinTheirSlab) {
  const std::size_t sizes[] = {1, 7, 24, 56, 160, Storage::kMaxBlock};
  Storage storage;
  std::vector<void*> blocks;
  for (int round = 0; round < 20; ++round) {
    for (std::size_t size : sizes) {
      void* block = storage.Allocate(size);
      const auto at = reinterpret_cast<std::uintptr_t>(block);
      EXPECT_EQ(at % Storage::kBlockAlign, 0u) << size;
      EXPECT_EQ(at / Storage::kSlabSize, (at + size - 1) / Storage::kSlabSize) << size;
      blocks.push_back(block);
    }
  }
  for (void* block : blocks) Storage::Free(block);
}

TEST(CfgStorage, RefusedRunThrowsAndLeavesTheStorageUsable) {
  Storage storage;
  g_runsBeforeFailure = 1;
  EXPECT_THROW(storage.Allocate(8), std::bad_alloc);
  EXPECT_EQ(g_liveRuns, 0);
  void* block = storage.Allocate(8);
  EXPECT_EQ(g_liveRuns, 1);
  Storage::Free(block);
}

// The n-th run of a load refused: the load ends with -1 when that happens at
// the outermost level, what it made stays readable, and destroying the
// document gives every run back.
TEST(CfgStorage, RefusedRunDuringALoadLeaksNothing) {
  const MXString text = ManySections();
  for (int n = 1; n <= 4; ++n) {
    {
      CMXCfg doc;
      g_runsBeforeFailure = n;
      const int result = doc.LoadStream(text.c_str());
      g_runsBeforeFailure = 0;
      if (n == 1) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(doc.Size(), 0);
      }
      EXPECT_LT(doc.Size(), 2000) << n;
      test::Dump(doc);
    }
    EXPECT_EQ(g_liveRuns, 0) << n;
  }
}

}  // namespace
}  // namespace MorvexUNIT
