// The example at the top of README.md: its C++ block, copied from the README
// at build time (cmake/MxunitHeaderExamples.cmake) and included here with its
// `main` renamed, run on a file of its own, so that the front page's code
// cannot drift from the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mxunit/config.h"
#include "support/config_text.h"
#include "support/mxunit_test.h"

namespace readme {
#define main Main
#include "readme_example.inc"
#undef main
}  // namespace readme

namespace MorvexUNIT {
namespace {

using test::kHeader;
using test::ReadBytes;
using test::WriteBytes;

TEST(ReadmeExample, ChangesTheValueAndAddsOneThenSaves) {
  const test::ScratchWorkingFolder folder;
  const std::string top = kHeader + "\r\n";
  WriteBytes("app.cfg", top + "; the main window\r\n[window]\r\n  width=1024\r\n  height=768\r\n[END]");
  EXPECT_EQ(readme::Main(), 0);
  EXPECT_EQ(ReadBytes("app.cfg"),
            top + "; the main window\r\n[window]\r\n  width=1280\r\n  width=1600\r\n  height=768\r\n[END]");
}

TEST(ReadmeExample, FailsWithoutTheFileOrTheKey) {
  const test::ScratchWorkingFolder folder;
  EXPECT_EQ(readme::Main(), 1);
  EXPECT_FALSE(test::Exists("app.cfg"));
  const std::string other = kHeader + "\r\n[window]\r\n  height=768\r\n[END]";
  WriteBytes("app.cfg", other);
  EXPECT_EQ(readme::Main(), 1);
  EXPECT_EQ(ReadBytes("app.cfg"), other);
}

}  // namespace
}  // namespace MorvexUNIT
