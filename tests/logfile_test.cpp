// CMXLogFile: the bytes it writes, opening, closing and its queries.
#include <gtest/gtest.h>

#include <string>

#include "mxunit/component.h"
#include "support/mxunit_test.h"

namespace MorvexUNIT {
namespace {

using test::Exists;
using test::ReadBytes;
using test::Refs;
using test::ScratchFolder;
using test::Utf16Le;

// An id that no interface here answers to, so a query for it must be refused.
const GUID kOther = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// A log file object made by MXCreateLogFile, released at the end, and a
// scratch folder for its files.
class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    void* p = nullptr;
    ASSERT_EQ(MXCreateLogFile(&p), S_OK);
    log = static_cast<IMXLogFile*>(p);
  }
  void TearDown() override {
    // Null when a test has released the object itself. Otherwise the expected 0 shows that the
    // test left no reference behind.
    if (log != nullptr) {
      EXPECT_EQ(log->Release(), 0u);
    }
  }

  void Write(const MXString& text) { log->Write(text.data(), static_cast<UINT>(text.size())); }

  ScratchFolder folder;
  IMXLogFile* log = nullptr;
};

TEST_F(LogFile, WritesUtf16LittleEndianUnitsAndNothingElse) {
  ASSERT_EQ(log->Open(folder.WidePath("a.log").c_str()), 0);
  log->Write(MXTEXT("hello"), 5);
  log->Close();
  // The length is given because a string made from the literal alone would end at its first zero
  // byte. Five units of two bytes make 10, which leaves no room for a byte order mark or a
  // terminator.
  EXPECT_EQ(ReadBytes(folder.Path("a.log")), std::string("h\0e\0l\0l\0o\0", 10));

  // Line ends, units beyond Latin-1 and surrogate pairs pass unchanged; only
  // `count` units are taken.
  ASSERT_EQ(log->Open(folder.WidePath("b.log").c_str()), 0);
  const MXWCHAR text[] = {'a', '\r', '\n', 0x20AC, 0xD83D, 0xDE00, '\n', 'z', 'z', 0};
  // Takes a, CR, LF, 0x20AC, both surrogates and LF; the next call adds one a. That is 8 units or
  // 16 bytes, low byte first, so 0x20AC is stored as AC 20.
  log->Write(text, 7);
  log->Write(text, 1);
  log->Close();
  EXPECT_EQ(ReadBytes(folder.Path("b.log")), std::string("a\0\r\0\n\0\xAC\x20\x3D\xD8\x00\xDE\n\0a\0", 16));
}

TEST_F(LogFile, OpenCreatesOrExtendsTheFile) {
  ASSERT_EQ(log->Open(folder.WidePath("new.log").c_str()), 0);
  log->Close();
  EXPECT_TRUE(Exists(folder.Path("new.log")));
  EXPECT_EQ(ReadBytes(folder.Path("new.log")), "");

  // The second round opens a file that already holds "one ", so the joined text shows that Open
  // appends and does not truncate.
  for (const MXString& text : {MXString(MXTEXT("one ")), MXString(MXTEXT("two"))}) {
    ASSERT_EQ(log->Open(folder.WidePath("new.log").c_str()), 0);
    Write(text);
    log->Close();
  }
  EXPECT_EQ(ReadBytes(folder.Path("new.log")), Utf16Le(MXTEXT("one two")));
}

TEST_F(LogFile, OpenAgainClosesTheFirstFile) {
  ASSERT_EQ(log->Open(folder.WidePath("first.log").c_str()), 0);
  Write(MXTEXT("first"));
  ASSERT_EQ(log->Open(folder.WidePath("second.log").c_str()), 0);
  EXPECT_EQ(ReadBytes(folder.Path("first.log")), Utf16Le(MXTEXT("first")));  // flushed by the close
  Write(MXTEXT("second"));
  EXPECT_EQ(log->Release(), 0u);  // destruction closes the file
  // Keeps TearDown from releasing the destroyed object.
  log = nullptr;
  EXPECT_EQ(ReadBytes(folder.Path("second.log")), Utf16Le(MXTEXT("second")));
  EXPECT_EQ(ReadBytes(folder.Path("first.log")), Utf16Le(MXTEXT("first")));
}

TEST_F(LogFile, WritesThatDoNothing) {
  log->Write(MXTEXT("no file"), 7);  // before any Open
  log->Close();                      // nothing to close
  EXPECT_TRUE(folder.Empty());

  ASSERT_EQ(log->Open(folder.WidePath("a.log").c_str()), 0);
  log->Write(MXTEXT("abc"), 0);
  // A null text is ignored even with a count that is not zero.
  log->Write(nullptr, 3);
  log->Close();
  log->Write(MXTEXT("closed"), 6);
  EXPECT_EQ(ReadBytes(folder.Path("a.log")), "");
}

TEST_F(LogFile, FailedOpenLeavesNoFileOpen) {
  const MXString missingFolder = folder.WidePath("missing") + MXTEXT("/a.log");
  const MXWCHAR* const paths[] = {nullptr, MXTEXT(""), missingFolder.c_str()};
  for (const MXWCHAR* path : paths) {
    // Each round appends one x to a.log. The failing Open must close that file too, or the text
    // written after it would land there; three paths give three x.
    ASSERT_EQ(log->Open(folder.WidePath("a.log").c_str()), 0);
    Write(MXTEXT("x"));
    EXPECT_EQ(log->Open(path), -1);
    Write(MXTEXT("lost"));  // no file is open
  }
  log->Close();
  EXPECT_EQ(ReadBytes(folder.Path("a.log")), Utf16Le(MXTEXT("xxx")));  // each closed, flushed
  EXPECT_FALSE(Exists(folder.Path("missing")));
}

TEST_F(LogFile, QueriesAnswerTheLogFileInterfaceOnly) {
  void* p = nullptr;
  ASSERT_EQ(log->QueryInterface(IID_IMXLogFile, &p), S_OK);
  EXPECT_EQ(p, log);
  EXPECT_EQ(Refs(log), 2u);
  log->Release();

  ASSERT_EQ(log->QueryInterface(IID_IUnknown, &p), S_OK);
  auto* file = static_cast<CMXLogFile*>(log);
  // A query for IID_IUnknown answers with the non-delegating base, whose address may differ from
  // log, so the reference is dropped through that base.
  EXPECT_EQ(p, static_cast<IMXNonDelegatingUnknown*>(file));
  file->NonDelegatingRelease();

  for (const GUID* id : {&IID_IMXLogMsg, &IID_IMXLogOut, &kOther}) {
    // Starts as a valid pointer, so the null afterwards shows that a refused query clears it.
    p = log;
    EXPECT_EQ(log->QueryInterface(*id, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  for (const GUID* id : {&IID_IMXLogFile, &IID_IUnknown, &kOther}) {
    EXPECT_EQ(log->QueryInterface(*id, nullptr), E_POINTER);
  }
  // Back to the one reference from SetUp: the refused queries took none.
  EXPECT_EQ(Refs(log), 1u);
  EXPECT_EQ(MXCreateLogFile(nullptr), E_POINTER);
}

}  // namespace
}  // namespace MorvexUNIT
