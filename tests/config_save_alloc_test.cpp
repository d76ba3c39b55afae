// Saves when memory runs out: a document is saved with its N-th allocation
// failing (see support/alloc_fault.h) for N = 1, 2, ... until a save
// completes; every attempt before must give either the full result (an
// allocation whose failure the C library absorbs, as a stream left without
// a buffer) or -1 with the old file byte for byte as it was, and no
// temporary file left. With the built-in writer and with a callback,
// replacing the file or (for a file with a second hard link) writing it in
// place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "mxunit/config.h"
#include "support/alloc_fault.h"
#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

namespace fs = std::filesystem;

const std::string kOld = test::kHeader + "\r\n[Old]\r\n  k=v\r\n[END]";

// A document with comments, several sections, a key with many values and
// non-ASCII text, longer than the writer's staging buffer.
void Fill(CMXCfg& doc) {
  ASSERT_EQ(doc.LoadStream(MXTEXT("; first\r\n[A]\r\n  x=1\r\n; on y\r\n  y=\u00e9\u65e5\r\n[B]\r\n  z=2\r\n[END]")),
            0);
  CMXKey* section = doc.Add(MXTEXT("Many"));
  ASSERT_NE(section, nullptr);
  CMXKeyChild* key = section->Add(MXTEXT("v"));
  for (int i = 0; i < 3000; ++i) ASSERT_NE(key->Add(MXTEXT("value number")), nullptr);
}

int WriteTail(CMXCfg*, std::FILE* file) { return std::fputs("[END]", file) >= 0 ? 7 : -1; }

// (a writing callback is used, the file has a second hard link)
class SaveOutOfMemory : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(SaveOutOfMemory, EveryFailedAllocationKeepsTheOldFile) {
  const bool withCallback = std::get<0>(GetParam());
  const bool linked = std::get<1>(GetParam());
  const test::ScratchFolder scratch;
  const std::string folder = scratch.path().string();
  const std::string path = folder + "/doc.cfg";
  const MXString wide = scratch.WidePath("doc.cfg");
  CMXCfg doc;
  Fill(doc);
  // What a save without failures writes.
  ASSERT_EQ(doc.Save(wide.c_str(), withCallback ? WriteTail : nullptr), withCallback ? 7 : 0);
  const std::string expected = test::ReadBytes(path);
  if (linked) {
    fs::create_hard_link(path, folder + "/link.cfg");
  }

  int attempts = 0, absorbed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    test::WriteBytes(path, kOld);
    test::FailAllocation(n);
    const int result = doc.Save(wide.c_str(), withCallback ? WriteTail : nullptr);
    test::FailAllocation(0);
    const bool failed = test::AllocationFailed();  // the N-th allocation was reached
    ++attempts;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, linked ? 2 : 1);  // no temporary file left
    const std::string bytes = test::ReadBytes(path);
    const bool whole = result == (withCallback ? 7 : 0) && bytes == expected;
    if (!failed) {
      EXPECT_TRUE(whole) << result;
      break;
    }
    absorbed += whole ? 1 : 0;
    EXPECT_TRUE(whole || (result == -1 && bytes == kOld))
        << "result " << result << ", " << bytes.size() << " bytes: neither the new file nor the old";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("save%s%s: %d allocations swept (%d failures absorbed), %d attempts\n",
              withCallback ? " with a callback" : "", linked ? " in place" : "", attempts - 1, absorbed, attempts);
}

INSTANTIATE_TEST_SUITE_P(WritersAndPaths, SaveOutOfMemory, ::testing::Combine(::testing::Bool(), ::testing::Bool()));

// SaveKey reads the file before it writes it back: a read that runs out of
// memory, in the library or in the C library's fopen, must not leave a file
// that holds only the one key.
TEST(SaveKeyOutOfMemory, AFailedReadLeavesTheFileAsItWas) {
  test::TempFile file;
  std::string old = test::kHeader + "\r\n; kept\r\n[A]\r\n  x=1\r\n";
  for (int i = 0; i < 50; ++i) old += "  k" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
  old += "[B]\r\n  y=2\r\n[END]";
  CMXCfg source;
  ASSERT_EQ(source.LoadStream(MXTEXT("[A]\r\n  x=changed\r\n")), 0);
  file.Write(old);
  ASSERT_EQ(source.SaveKey(file.wide().c_str(), nullptr, MXTEXT("A"), MXTEXT("x"), false), 0);
  const std::string expected = file.Read();
  ASSERT_NE(expected.find("x=changed"), std::string::npos);

  int attempts = 0, absorbed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    file.Write(old);
    int result = 0;
    bool threw = false;
    test::FailAllocation(n);
    try {
      result = source.SaveKey(file.wide().c_str(), nullptr, MXTEXT("A"), MXTEXT("x"), false);
    } catch (const std::bad_alloc&) {
      threw = true;  // an allocation failure outside the read and the save reaches the caller
    }
    test::FailAllocation(0);
    ++attempts;
    const std::string bytes = file.Read();
    const bool whole = !threw && result == 0 && bytes == expected;
    if (!test::AllocationFailed()) {
      EXPECT_TRUE(whole) << result;
      break;
    }
    absorbed += whole ? 1 : 0;
    EXPECT_TRUE(whole || ((threw || result == -1) && bytes == old))
        << "result " << result << ", " << bytes.size() << " bytes: neither the new file nor the old";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("SaveKey: %d allocations swept (%d failures absorbed), %d attempts\n", attempts - 1, absorbed, attempts);
}

}  // namespace
}  // namespace MorvexUNIT
