// Loading files under the thread's ANSI code page: in a double-byte code page
// (932) trail bytes may equal "[" or "]", so the whole text is decoded before
// the grammar sees it; in a single-byte code page (1252) the bytes are read
// in pieces and decoded line by line. Both must build what the decoded text
// says, and save what they read.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Dump;
using test::kHeader;
using test::Narrow;
using test::TempFile;

// Runs the test body with the thread's locale set to `locale`; skipped when
// the thread's ANSI code page does not become `codePage`.
class ThreadCodePage {
 public:
  ThreadCodePage(LCID locale, UINT codePage) : m_old(GetThreadLocale()) {
    SetThreadLocale(locale);
    CPINFOEXW info;
    m_active = GetCPInfoExW(CP_THREAD_ACP, 0, &info) && info.CodePage == codePage;
  }
  ThreadCodePage(const ThreadCodePage&) = delete;
  ThreadCodePage& operator=(const ThreadCodePage&) = delete;
  ~ThreadCodePage() { SetThreadLocale(m_old); }

  bool active() const { return m_active; }

 private:
  LCID m_old;
  bool m_active;
};

TEST(CfgCodePage, TrailBytesOfADoubleByteCodePageAreNotGrammar) {
  ThreadCodePage japanese(MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT), 932);
  if (!japanese.active()) GTEST_SKIP() << "code page 932 is not available";
  // U+30BE is 83 5D ("]" as its trail byte), U+30BC is 83 5B ("[").
  const std::string zo = "\x83\x5D", ze = "\x83\x5B";
  TempFile file;
  file.Write(kHeader + "\r\n;" + ze + "\r\n[" + zo + ze + "]\r\n  k" + zo + "=" + ze + zo + "\r\n[END]");
  CMXCfg doc;
  ASSERT_EQ(doc.Load(file.wide().c_str()), 0);
  EXPECT_EQ(Dump(doc), "[\\u{30BE}\\u{30BC}]{;\\u{30BC}|} k\\u{30BE}=\\u{30BC}\\u{30BE}");
  TempFile saved(".saved.cfg");
  ASSERT_EQ(doc.Save(saved.wide().c_str()), 0);
  EXPECT_EQ(saved.Read(), file.Read());
}

TEST(CfgCodePage, SingleByteCodePageReadsTheBytesInPieces) {
  ThreadCodePage german(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT), 1252);
  if (!german.active()) GTEST_SKIP() << "code page 1252 is not available";
  TempFile file;
  // A line longer than one piece, and bytes at and above 0x80 around breaks.
  const std::string text =
      kHeader + "\r\n;\xE9\r\n[S\xE9]\r\n  k\xFC=" + std::string(70000, 'v') + "\xE9\r\n  \xE9=\xFF\r\n[END]";
  file.Write(text);
  CMXCfg doc;
  ASSERT_EQ(doc.Load(file.wide().c_str()), 0);
  CMXKey* section = doc.At(MXTEXT("S\u00E9"));
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(test::CommentText(section->LHCommmentPtr()), ";\\u{00E9}|");
  ASSERT_NE(section->At(MXTEXT("k\u00FC")), nullptr);
  EXPECT_EQ(section->At(MXTEXT("k\u00FC"))->At(0)->LHString()->size(), 70001u);
  EXPECT_EQ(Narrow(*section->At(MXTEXT("\u00E9"))->At(0)->LHString()), "\\u{00FF}");
  TempFile saved(".saved.cfg");
  ASSERT_EQ(doc.Save(saved.wide().c_str()), 0);
  EXPECT_EQ(saved.Read(), text);
}

}  // namespace
}  // namespace MorvexUNIT
