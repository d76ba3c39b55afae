// The text writer: the exact bytes of a saved document, save bits, round
// trips through the reader, writing callbacks, SaveKey, and saves that fail
// without touching the old file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::Dump;
using test::kHeader;
using test::Narrow;
using test::TempFile;
using test::Wide;

const std::string kTop = kHeader + "\r\n";

// The document `text` builds (with LoadStream).
void Build(CMXCfg& doc, const std::string& text) { ASSERT_EQ(doc.LoadStream(Wide(text).c_str()), 0) << text; }

TEST(CfgWriter, SavedBytesTable) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"[S]\nk=v", kTop + "[S]\r\n  k=v\r\n[END]"},
      {"[S]\nk=1\nk=2\n[T]", kTop + "[S]\r\n  k=1\r\n  k=2\r\n[T]\r\n[END]"},
      {";a\n\n[S]\n  ;b\nk=1\nj=\n;c\nj=2", kTop + ";a\r\n\r\n[S]\r\n  ;b\r\n  k=1\r\n;c\r\n  j=2\r\n[END]"},
      {"[S]\nk =  v  \n=e", kTop + "[S]\r\n  k =  v\r\n  =e\r\n[END]"},
  };
  TempFile file;
  for (const auto& c : cases) {
    CMXCfg doc;
    Build(doc, c.text);
    ASSERT_EQ(doc.Save(file.wide().c_str()), 0);
    EXPECT_EQ(file.Read(), c.bytes) << c.text;
    CMXCfg back;
    EXPECT_EQ(back.Load(file.wide().c_str()), 0);
    EXPECT_EQ(Dump(back), Dump(doc)) << c.text;
  }
}

TEST(CfgWriter, SaveBitsLeaveNodesOut) {
  CMXCfg doc;
  Build(doc, ";cs\n[S]\n;ck\nk=1\nk=2\nj=3\n;ct\n[T]\nt=4");
  CMXKey* s = doc.At(MXTEXT("S"));
  // Properties without the save bit (config::kSaveBit), with or without
  // bits of the caller's, leave out:
  s->At(MXTEXT("k"))->At(0)->SetProperty(1);  // the line and its comment
  s->At(MXTEXT("j"))->SetProperty(4);         // the key and all its lines
  doc.At(MXTEXT("T"))->SetProperty(0);        // the section, its comment and keys
  TempFile file;
  ASSERT_EQ(doc.Save(file.wide().c_str()), 0);
  EXPECT_EQ(file.Read(), kTop + ";cs\r\n[S]\r\n  k=2\r\n[END]");
}

TEST(CfgWriter, WhatDoesNotComeBack) {
  CMXCfg doc;
  CMXKey* s = doc.Add(MXTEXT("S"));
  s->Add(MXTEXT("none"));
  s->Add(MXTEXT("empty"))->Add(MXTEXT(""));
  s->Add(MXTEXT("trail"))->Add(MXTEXT("a  "));
  s->Add(MXTEXT("spaces"))->Add(MXTEXT("   "));
  s->Add(MXTEXT("accent"))->Add(MXTEXT("\u00e9t\u00e9"));
  doc.Add(MXTEXT("end"))->Add(MXTEXT("x"))->Add(MXTEXT("1"));
  doc.Add(MXTEXT("After"));
  TempFile file;
  ASSERT_EQ(doc.Save(file.wide().c_str()), 0);
  CMXCfg back;
  EXPECT_EQ(back.Load(file.wide().c_str()), 0);
  EXPECT_EQ(Dump(back), "[S] empty= trail=a spaces=  accent=\\u{00E9}t\\u{00E9} [After]");
}

TEST(CfgWriter, EmptyDocumentOrPathTouchesNothing) {
  TempFile file;
  file.Write("old");
  CMXCfg doc;
  EXPECT_EQ(doc.Save(file.wide().c_str()), -1);
  EXPECT_EQ(file.Read(), "old");
  doc.Add(MXTEXT("S"));
  EXPECT_EQ(doc.Save(nullptr), -1);
  EXPECT_EQ(doc.Save(MXTEXT("")), -1);
}

int g_calls = 0;
int WriteTail(CMXCfg* doc, std::FILE* file) {
  ++g_calls;
  std::fputs(doc->Size() == 1 ? "tail" : "?", file);
  return 5;
}

TEST(CfgWriter, CallbackWritesAfterTheHeader) {
  CMXCfg doc;
  doc.Add(MXTEXT("S"));
  TempFile file;
  EXPECT_EQ(doc.Save(file.wide().c_str(), WriteTail), 5);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(file.Read(), kTop + "tail");
}

TEST(CfgWriter, FailedSaveLeavesTheOldFileAndNoTemporary) {
  TempFile folder(".dir");
  std::filesystem::create_directory(folder.path());
  CMXCfg doc;
  doc.Add(MXTEXT("S"));
  EXPECT_EQ(doc.Save(folder.wide().c_str()), -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
  EXPECT_EQ(folder.folder().Names(), std::vector<std::string>{folder.name()});  // no temporary file
  std::filesystem::remove(folder.path());
  EXPECT_EQ(doc.Save(MXTEXT("no_such_folder/file.cfg")), -1);
}

TEST(CfgSaveKey, CopiesTheFirstValueIntoTheFile) {
  CMXCfg doc;
  Build(doc, "[S]\nk=new\nk=second\nblank=\n[T]\nother=1");
  TempFile file;

  // No file yet: the file gets the one section, key and value.
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), WriteTail, MXTEXT("S"), MXTEXT("k"), false), 0);
  EXPECT_EQ(file.Read(), kTop + "[S]\r\n  k=new\r\n[END]");

  // An existing file keeps everything else; only the first value changes.
  file.Write(kTop + ";c\r\n[A]\r\n  a=1\r\n[S]\r\n  j=0\r\n  ;ck\r\n  k=old\r\n  k=old2\r\n[END]");
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("S"), MXTEXT("k"), false), 0);
  EXPECT_EQ(file.Read(), kTop + ";c\r\n[A]\r\n  a=1\r\n[S]\r\n  j=0\r\n  ;ck\r\n  k=new\r\n  k=old2\r\n[END]");

  // Missing names leave the file as it was.
  const std::string before = file.Read();
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("S"), MXTEXT("nope"), false), -1);
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("Nope"), MXTEXT("k"), false), -1);
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("S"), MXTEXT("blank"), false), -1);
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, nullptr, MXTEXT("k"), false), -1);
  EXPECT_EQ(file.Read(), before);

  // A new section and key are appended; the clear flag starts from nothing.
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("T"), MXTEXT("other"), false), 0);
  EXPECT_EQ(file.Read(), before.substr(0, before.size() - 5) + "[T]\r\n  other=1\r\n[END]");
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("T"), MXTEXT("other"), true), 0);
  EXPECT_EQ(file.Read(), kTop + "[T]\r\n  other=1\r\n[END]");

  CMXCfg empty;
  EXPECT_EQ(empty.SaveKey(file.wide().c_str(), nullptr, MXTEXT("T"), MXTEXT("other"), false), -1);
}

TEST(CfgSaveKey, EmptySourceValueKeepsTheFilesValue) {
  CMXCfg doc;
  doc.Add(MXTEXT("S"))->Add(MXTEXT("k"))->Add(MXTEXT(""));
  TempFile file;
  file.Write(kTop + "[S]\n  k=kept\n[END]");
  EXPECT_EQ(doc.SaveKey(file.wide().c_str(), nullptr, MXTEXT("S"), MXTEXT("k"), false), 0);
  EXPECT_EQ(file.Read(), kTop + "[S]\r\n  k=kept\r\n[END]");  // rewritten all the same
}

TEST(CfgSaveKey, FailingSaveGivesMinusOne) {
  TempFile folder(".dir");
  std::filesystem::create_directory(folder.path());
  CMXCfg doc;
  doc.Add(MXTEXT("S"))->Add(MXTEXT("k"))->Add(MXTEXT("v"));
  EXPECT_EQ(doc.SaveKey(folder.wide().c_str(), nullptr, MXTEXT("S"), MXTEXT("k"), false), -1);
  std::filesystem::remove(folder.path());
}

}  // namespace
}  // namespace MorvexUNIT
