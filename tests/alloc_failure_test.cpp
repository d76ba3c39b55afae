// An allocation failure inside the library reaches the caller's catch as
// std::bad_alloc, across the library's module boundary, and leaves the
// library usable.
#include <gtest/gtest.h>

#include <new>

#include "mxunit/config.h"
#include "support/alloc_fault.h"

namespace MorvexUNIT {
namespace {

using test::AllocationsFail;
using test::kHugeAllocation;

TEST(AllocationFailure, BadAllocFromInsideTheLibraryReachesTheCaller) {
  // A value twice the failing size: its copy, made by the library's copy
  // constructor, is an allocation the fault refuses.
  CMXLine line;
  line << MXString(kHugeAllocation / sizeof(MXWCHAR) * 2, MXTEXT('v'));
  bool caught = false;
  {
    AllocationsFail fault;
    try {
      CMXLine copy(line);
    } catch (const std::bad_alloc&) {
      caught = true;
    }
  }
  EXPECT_TRUE(caught);
  CMXLine copy(line);  // without the fault the same copy succeeds
  EXPECT_EQ(copy.LHString()->size(), line.LHString()->size());
}

}  // namespace
}  // namespace MorvexUNIT
