// The text reader: the grammar and its levels (a table of texts and the
// documents they build), line cutting, and the file and memory loaders.
#include <gtest/gtest.h>

#include "support/config_util.h"

namespace MorvexUNIT {
namespace {

using test::CommentText;
using test::Dump;
using test::kHeader;
using test::Narrow;
using test::TempFile;
using test::Wide;

struct ReadCase {
  std::string text;
  std::string dump;
  int result;
};

const std::string kName70(70, 'n');
const std::string kName63(63, 'n');

// A section of 20 keys k0..k19 (more than the reader keeps in a plain array),
// and its dump.
std::string TwentyKeys() {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  return text;
}
std::string TwentyKeysDump(const std::string& k5) {
  std::string dump;
  for (int i = 0; i < 20; ++i) dump += " k" + std::to_string(i) + "=" + std::to_string(i) + (i == 5 ? k5 : "");
  return dump;
}

const ReadCase kGrammar[] = {
    // levels: the end marker closes only the current section
    {"[A]\nx=1\n[B]\ny=2\n[END]\nz=3\n[END]\nw=4\n[END]\nq=5", "[A] x=1 z=3 [B] y=2", 0},
    {"[S]\n[END]\n[END]\n[T]", "[S]", 0},
    // a level that is the top again finds the keys its section holds
    {"[A]\nx=1\n[B]\n[END]\nx=2\n" + kName70 + "=3\n[C]\n[END]\n" + kName63 + "=4",
     "[A] x=1,2 " + kName63 + "=3,4 [B] [C]", 0},
    // a large level that is the top again, then below another section, still finds its own keys
    {"[Y]\n" + TwentyKeys() + "[X]\nx=1\n[END]\n[Z]\n[END]\nk5=again\nx=2\n",
     "[Y]" + TwentyKeysDump(",again") + " x=2 [X] x=1 [Z]", 0},
    {"[END]\n[S]", "", 0},
    {"[S]\n[end]\nk=1\n[EnD]\n[T]", "[S]", 0},
    {"[S]\n[ENDX]\n[E ND]\n[END ]", "[S] [ENDX] [E ND] [END ]", 0},
    // malformed section lines end the current level with -1
    {"[bad\n[S]", "", -1},
    {"[S]\n[bad\nk=1\n[T]\nk=2", "[S] [T] k=2", 0},
    // section lines
    {"   [ S ]tail\r\nk=v", "[ S ] k=v", 0},
    {"[S]\n[S]\nk=1", "[S] [S] k=1", 0},
    {"[]\nk=1", "[] k=1", 0},
    {"[" + kName70 + "]", "[" + kName63 + "]", 0},
    // key lines
    {"[S]\nk = v", "[S] k = v", 0},
    {"[S]\nk=\nk=   \nk=a  b  ", "[S] k= ,a  b", 0},
    {"[S]\nk=1\nj=2\nk=3", "[S] k=1,3 j=2", 0},
    {"[S]\nk=a=b\n=v\n  = w", "[S] k=a=b =v, w", 0},
    {"[S]\n\tk=1\n\t;x=2\n/x=3\n//x=4\nnothing", "[S] \tk=1 \t;x=2 /x=3", 0},
    {"k=1\n[S]", "[S]", 0},
    {"[S]\n" + kName70 + "=1\n" + kName63 + "=2\n" + kName70 + "=3", "[S] " + kName63 + "=1,2 " + kName63 + "=3", 0},
    // line breaks: CR LF, LF CR, CR, LF
    {"[S]\r\nk=1\n\rj=2\rl=3\n", "[S] k=1 j=2 l=3", 0},
    // comments
    {";c\n\n[S]", "[S]{;c||}", 0},
    {"   \n  ; c\n[S]", "[S]{   |  ; c|}", 0},
    {";c\nk=1\n[S]", "[S]{;c|}", 0},
    {"[S]\n;c\nk=\nj=1", "[S] k= j=1{;c|}", 0},
    {"[S]\n;c\nk=1\n;d\n[T]", "[S] k=1{;c|} [T]{;d|}", 0},
    {"[S]\n;dropped\n[END]\n[T]", "[S] [T]", 0},
    {"[S]\n;dropped", "[S]", 0},
    {"[S]\n;dropped\n[bad\n[T]", "[S] [T]", 0},
    {kHeader + "\n[S]", "[S]{" + kHeader + "|}", 0},
};

TEST(CfgReader, GrammarTable) {
  for (const ReadCase& c : kGrammar) {
    CMXCfg doc;
    const MXString text = Wide(c.text);
    EXPECT_EQ(doc.LoadStream(text.c_str()), c.result) << c.text;
    EXPECT_EQ(Dump(doc), c.dump) << c.text;
    EXPECT_EQ(Narrow(text), c.text);  // the caller's text is never changed
  }
}

TEST(CfgReader, SectionWithManyKeysFindsTheFirstOfEachName) {
  std::string text = "[S]\n";
  for (int i = 0; i < 5000; ++i) text += "k" + std::to_string(i % 2500) + "=" + std::to_string(i) + "\n";
  text += kName70 + "=a\n" + kName70 + "=b\n" + kName63 + "=c\n";  // long names never match
  text += "[T]\nk0=x\n[END]\nk1=y\n";
  CMXCfg doc;
  ASSERT_EQ(doc.LoadStream(Wide(text).c_str()), 0);
  CMXKey* s = doc.At(MXTEXT("S"));
  ASSERT_EQ(s->Size(), 2502);
  CMXKeyChild* k1 = s->At(MXTEXT("k1"));
  ASSERT_EQ(k1->Size(), 3);
  EXPECT_EQ(Narrow(*k1->At(2)->LHString()), "y");
  EXPECT_EQ(Narrow(*s->At(MXTEXT("k2499"))->At(1)->LHString()), "4999");
  EXPECT_EQ(doc.At(MXTEXT("T"))->Size(), 1);
  CMXKeyChild* first = s->At(Wide(kName63).c_str());
  ASSERT_EQ(first->Size(), 2);
  EXPECT_EQ(Narrow(*first->At(1)->LHString()), "c");
  EXPECT_EQ(Narrow(*s->At(s->Next(s->GetPosition(Wide(kName63).c_str())))->At(0)->LHString()), "b");
}

TEST(CfgReader, LoadStreamRefusesNullAndEmptyText) {
  CMXCfg doc;
  doc.Add(MXTEXT("keep"));
  EXPECT_EQ(doc.LoadStream(nullptr), -1);
  EXPECT_EQ(doc.LoadStream(MXTEXT("")), -1);
  EXPECT_EQ(Dump(doc), "[keep]");
  EXPECT_EQ(doc.LoadStream(MXTEXT("[S]")), 0);
  EXPECT_EQ(Dump(doc), "[S]");  // loaders replace the contents
}

TEST(CfgReader, GetLineCutsOneLine) {
  const struct {
    std::string text;
    std::size_t lineLength;
    std::size_t next;
  } cases[] = {
      {"ab\r\ncd", 2, 4}, {"ab\n\rcd", 2, 4}, {"ab\rcd", 2, 3}, {"ab\ncd", 2, 3},
      {"ab\n\ncd", 2, 3}, {"ab\r\rcd", 2, 3}, {"ab", 2, 2},     {"", 0, 0},
  };
  for (const auto& c : cases) {
    MXString text = Wide(c.text);
    MXWCHAR* end = nullptr;
    MXWCHAR* next = CMXCfg::GetLine(text.data(), end);
    EXPECT_EQ(static_cast<std::size_t>(end - text.data()), c.lineLength) << c.text;
    EXPECT_EQ(static_cast<std::size_t>(next - text.data()), c.next) << c.text;
    EXPECT_EQ(*end, 0) << c.text;
  }
  MXWCHAR* untouched = reinterpret_cast<MXWCHAR*>(&untouched);
  MXWCHAR* const before = untouched;
  EXPECT_EQ(CMXCfg::GetLine(nullptr, untouched), nullptr);
  EXPECT_EQ(untouched, before);
}

TEST(CfgReader, TrimLeftSkipsWithinTheLength) {
  const struct {
    std::string text;
    int length;
    std::size_t expected;
  } cases[] = {{"   ", 3, 0}, {"  a", 3, 2}, {"  a", 1, 0}, {"  a", 0, 0}, {"  a", -1, 0}, {"a  ", 3, 0}};
  for (const auto& c : cases) {
    MXString text = Wide(c.text);
    EXPECT_EQ(static_cast<std::size_t>(CMXCfg::TrimLeft(text.data(), c.length, ' ') - text.data()), c.expected)
        << c.text << " / " << c.length;
  }
}

TEST(CfgFileLoad, HeaderLineTable) {
  const ReadCase cases[] = {
      {kHeader, "", 0},
      {kHeader + "\r\n", "", 0},
      {kHeader + "\n\r[S]\nk=v", "[S] k=v", 0},
      {kHeader + "\r[S]", "[S]", 0},
      {kHeader + "\n[S]\nk=v" + std::string(1, '\0') + "j=w\n[T]", "[S] k=v", 0},
      {"", "", -1},
      {kHeader + " \n[S]", "", -1},
      {";CFG" + kHeader.substr(4) + "\n[S]", "", -1},  // ";cfg" in other case
      {"\xEF\xBB\xBF" + kHeader + "\n[S]", "", -1},
      {std::string(1, '\0') + kHeader, "", -1},
      {kHeader + "\n[bad", "", -1},
  };
  TempFile file;
  for (const ReadCase& c : cases) {
    file.Write(c.text);
    CMXCfg doc;
    doc.Add(MXTEXT("old"));
    EXPECT_EQ(doc.Load(file.wide().c_str()), c.result) << c.text;
    EXPECT_EQ(Dump(doc), c.dump) << c.text;
  }
}

TEST(CfgFileLoad, FailuresLeaveAnEmptyDocument) {
  CMXCfg doc;
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(static_cast<const MXWCHAR*>(nullptr)), -1);
  EXPECT_EQ(doc.Size(), 0);
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(MXTEXT("")), -1);
  EXPECT_EQ(doc.Size(), 0);
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(MXTEXT("no_such_folder/no_such_file.cfg")), -1);
  EXPECT_EQ(doc.Size(), 0);
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(MXTEXT(".")), -1);  // a folder
  EXPECT_EQ(doc.Size(), 0);
}

// The file loader reads bytes in pieces and decodes them span by span; the
// document must be the one the whole decoded text gives (which a reading
// callback receives). The texts put line
// breaks, pairs of breaks, multibyte characters, invalid bytes and long lines
// across the boundaries of the pieces.
TEST(CfgFileLoad, PiecesGiveWhatTheWholeTextGives) {
  const std::string e = "\xC3\xA9";              // U+00E9, two bytes
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
  const std::string invalid = "\xE2\x82 \xFF";   // a cut sequence, then a byte that is never valid
  std::string body = ";" + e + "\r\n\n[" + std::string(70, 'x') + e + "]\r";
  body += "[" + [&] {
    std::string name;
    for (int i = 0; i < 70; ++i) name += e;
    return name;
  }() + "]\n";
  body += "  k" + smile + "=" + smile + invalid + "   \r\n";
  body += std::string(100, 'n') + e + "=1\n";
  TempFile file;
  for (std::size_t pad = 0; pad < 12; ++pad) {
    std::string text = kHeader + "\r\n[S]\n";
    // The first piece is 64 KiB: the CR of this line stands at 65530 + pad.
    std::string filler = "  k=" + std::string(65530 + pad - text.size() - 10, 'v');
    filler += e + smile;
    text += filler + "\r\n" + body + body + "long=" + std::string(200000, 'w') + "\n\r" + body + "[END]";
    file.Write(text);
    CMXCfg fromFile;
    ASSERT_EQ(fromFile.Load(file.wide().c_str()), 0) << pad;
    CMXCfg fromText;  // a callback gets the whole decoded text
    ASSERT_EQ(fromText.Load(file.wide().c_str(), [](CMXCfg* doc, MXWCHAR* rest) { return doc->LoadStream(rest); }), 0);
    ASSERT_TRUE(Dump(fromFile) == Dump(fromText)) << "pad " << pad;  // the dumps are long
  }
}

// The text a reading callback saw, and the size of the document it was given.
std::string g_seen;
int g_sizeSeen = -1;
int Recorder(CMXCfg* doc, MXWCHAR* text) {
  g_seen = Narrow(text);
  g_sizeSeen = doc->Size();
  text[0] = 'X';  // the text is writable
  return 7;
}

TEST(CfgFileLoad, CallbacksGetTheTextAfterTheHeader) {
  TempFile file;
  file.Write(kHeader + "\r\n[S]\r\nk=v\r\n");
  CMXCfg doc;
  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.Load(file.wide().c_str(), Recorder), 7);
  EXPECT_EQ(g_seen, "[S]\r\nk=v\r\n");
  EXPECT_EQ(g_sizeSeen, 0);

  doc.Add(MXTEXT("old"));
  EXPECT_EQ(doc.LoadStream(Wide(kHeader + "\n[S]").c_str(), Recorder), 7);
  EXPECT_EQ(g_seen, kHeader + "\n[S]");  // no header is looked for
  EXPECT_EQ(g_sizeSeen, 0);

  g_seen.clear();
  file.Write("[S]\n");
  EXPECT_EQ(doc.Load(file.wide().c_str(), Recorder), -1);  // no header: not called
  EXPECT_EQ(g_seen, "");
}

}  // namespace
}  // namespace MorvexUNIT
