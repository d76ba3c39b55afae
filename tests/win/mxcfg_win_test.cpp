// mxcfg on Windows's own files: a device is refused as not a regular file.
#include <gtest/gtest.h>

#include "support/mxcfg_util.h"

namespace MorvexUNIT::test {
namespace {

TEST_F(MxcfgTest, DevicesAreRefused) {
  RunCases({
      {kNoFile, {"get", "NUL", "s", "k"}, 2, "", "NUL: not a regular file"},
      {kNoFile, {"check", "NUL"}, 2, "", "NUL: not a regular file"},
  });
}

}  // namespace
}  // namespace MorvexUNIT::test
