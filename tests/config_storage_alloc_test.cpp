// A load's storage seen from the heap: runs go back with their last block,
// the slab being cut stays while the load holds it, blocks are aligned and
// never cross a slab, and a run the heap refuses ends the load with -1 and
// leaks nothing. The storage takes its runs from the aligned operator new,
// which the allocation seam linked into the program (support/alloc_fault.h)
// counts and refuses on request. It links the configuration family and the
// families it builds on instead of the shared library, so that it drives
// directly the one storage its loads use.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/storage.h"
#include "support/alloc_fault.h"
#include "support/config_util.h"

namespace {

int g_runsBeforeFailure = 0;  // runs left until the one that is refused

// Whether an allocation is a run (the only aligned ones) to refuse.
bool RunIsRefused(std::size_t, std::size_t alignment) {
  return alignment != 0 && g_runsBeforeFailure > 0 && --g_runsBeforeFailure == 0;
}

// Makes the `n`-th run from now fail; 0 makes none fail.
void RefuseRun(int n) {
  g_runsBeforeFailure = n;
  MorvexUNIT::test::g_allocationFails = n > 0 ? RunIsRefused : nullptr;
}

}  // namespace

namespace MorvexUNIT {
namespace {

using foundation::Storage;
using test::LiveAlignedAllocations;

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
  EXPECT_GT(LiveAlignedAllocations(), 2);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) Storage::Free(blocks[i], 160);
  EXPECT_EQ(LiveAlignedAllocations(), 1);  // the run of the one block still live
  Storage::Free(blocks.back(), 160);
  EXPECT_EQ(LiveAlignedAllocations(), 0);
}

TEST(CfgStorage, SlabBeingCutStaysWhileTheLoadHoldsIt) {
  {
    Storage storage;
    char* first = static_cast<char*>(storage.Allocate(64));
    Storage::Free(first, 64);
    EXPECT_EQ(LiveAlignedAllocations(), 1);
    char* second = static_cast<char*>(storage.Allocate(64));
    EXPECT_EQ(second, first + 64);  // cut on from the same slab, which was not given back
    Storage::Free(second, 64);
    EXPECT_EQ(LiveAlignedAllocations(), 1);
  }
  EXPECT_EQ(LiveAlignedAllocations(), 0);  // let go with no live block: back at once
}

TEST(CfgStorage, BlocksAreAlignedAndStayWithinTheirSlab) {
  const std::size_t sizes[] = {1, 7, 24, 56, 160, Storage::kMaxBlock};
  Storage storage;
  std::vector<std::pair<void*, std::size_t>> blocks;
  for (int round = 0; round < 20; ++round) {
    for (std::size_t size : sizes) {
      void* block = storage.Allocate(size);
      const auto at = reinterpret_cast<std::uintptr_t>(block);
      EXPECT_EQ(at % Storage::kBlockAlign, 0u) << size;
      EXPECT_EQ(at / Storage::kSlabSize, (at + size - 1) / Storage::kSlabSize) << size;
      blocks.emplace_back(block, size);
    }
  }
  for (const auto& [block, size] : blocks) Storage::Free(block, size);
}

TEST(CfgStorage, RefusedRunThrowsAndLeavesTheStorageUsable) {
  Storage storage;
  RefuseRun(1);
  EXPECT_THROW(storage.Allocate(8), std::bad_alloc);
  RefuseRun(0);
  EXPECT_EQ(LiveAlignedAllocations(), 0);
  void* block = storage.Allocate(8);
  EXPECT_EQ(LiveAlignedAllocations(), 1);
  Storage::Free(block, 8);
}

// The n-th run of a load refused: the load ends with -1 and an empty
// document, and every run goes back.
TEST(CfgStorage, RefusedRunDuringALoadLeaksNothing) {
  const MXString text = ManySections();
  for (int n = 1; n <= 4; ++n) {
    {
      CMXCfg doc;
      RefuseRun(n);
      const int result = doc.LoadStream(text.c_str());
      RefuseRun(0);
      EXPECT_EQ(result, -1) << n;
      EXPECT_EQ(doc.Size(), 0) << n;
    }
    EXPECT_EQ(LiveAlignedAllocations(), 0) << n;
  }
}

}  // namespace
}  // namespace MorvexUNIT
