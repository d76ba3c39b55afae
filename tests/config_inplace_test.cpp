// Saves written in place (the file has a second hard link), on both
// platforms: loads that run while such saves do see whole documents, and a
// writing callback writes into an empty file of its own. What a kill, a full
// disk or another user does to them is in posix/config_save_crash_test.cpp
// and win/config_save_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/config_util.h"
#include "support/inplace_util.h"

namespace MorvexUNIT {
namespace {

using test::kHeader;
using test::ReadBytes;

using Clock = std::chrono::steady_clock;

using InPlaceSave = test::InPlaceFiles;

TEST_F(InPlaceSave, LoadsWhileSavesRunSeeWholeDocuments) {
  Prepare(1 << 20);
  const auto sizeA = m_a.At(MXTEXT("S"))->Size();
  const auto sizeB = m_b.At(MXTEXT("S"))->Size();
  // Another thread saves B and A in turn until told to stop; the documents
  // are its own from here on.
  std::atomic<bool> stop{false};
  std::atomic<int> saves{0};
  std::atomic<int> failures{0};
  std::thread saver([&] {
    for (int i = 0; !stop; ++i) {
      if ((i % 2 == 0 ? m_b : m_a).Save(m_wide.c_str()) != 0) ++failures;
      ++saves;
    }
  });
  int loads = 0;
  int mixed = 0;
  // At least 800 ms, 10 loads and 2 saves (fewer where a sanitizer or
  // Wine slows them down past 15 s).
  const auto end = Clock::now() + std::chrono::milliseconds(800);
  const auto limit = Clock::now() + std::chrono::seconds(15);
  while ((Clock::now() < end || loads < 10 || saves < 2) && Clock::now() < limit) {
    CMXCfg doc;
    ASSERT_EQ(doc.Load(m_wide.c_str()), 0) << "after " << loads << " loads";
    // Every key of a whole document has its document's value.
    CMXKey* section = doc.At(MXTEXT("S"));
    ASSERT_NE(section, nullptr);
    __MXUINT_POSITION* at = section->First();
    const MXWCHAR first = (*section->At(at)->At(0)->LHString())[0];
    bool whole = section->Size() == (first == 'a' ? sizeA : sizeB);
    for (; whole && at != nullptr; at = section->Next(at)) whole = (*section->At(at)->At(0)->LHString())[0] == first;
    mixed += whole ? 0 : 1;
    ++loads;
  }
  stop = true;
  saver.join();
  EXPECT_GT(loads, 3);
  EXPECT_GT(saves.load(), 1);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mixed, 0) << loads << " loads, " << saves.load() << " saves";
}

TEST_F(InPlaceSave, WritingCallbackWritesAnEmptyFileOfItsOwn) {
  Prepare(64 << 10);
  static std::string s_seen;
  // The callback sees only the header line, then seeks back to patch what
  // it wrote; its bytes are what the file holds.
  const CMXCfg::WriteCallback patch = [](CMXCfg*, std::FILE* file) {
    std::fputs("[S]\r\n[END]", file);
    std::fflush(file);
    std::rewind(file);
    char bytes[256];
    s_seen.assign(bytes, std::fread(bytes, 1, sizeof bytes, file));
    std::fseek(file, -5, SEEK_END);
    std::fputs("[end]", file);
    return 7;
  };
  ASSERT_EQ(m_a.Save(m_wide.c_str(), patch), 7);
  EXPECT_EQ(s_seen, kHeader + "\r\n[S]\r\n[END]");
  EXPECT_EQ(ReadBytes(m_path), kHeader + "\r\n[S]\r\n[end]");
  EXPECT_EQ(ReadBytes(m_link), kHeader + "\r\n[S]\r\n[end]");
}

}  // namespace
}  // namespace MorvexUNIT
