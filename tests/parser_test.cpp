// CMXParser: splits at commas and other delimiters, field readers, Clear,
// copies, splitting functions and long texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "mxunit/convert.h"

namespace MorvexUNIT {
namespace {

// Every field of a split, read with String.
std::vector<MXString> Fields(const CMXParser& parser) {
  std::vector<MXString> fields;
  for (int k = 0; k < parser.Counts(); ++k) {
    int length = -1;
    const MXWCHAR* field = parser.String(k, length, nullptr);
    EXPECT_NE(field, nullptr) << k;
    if (field == nullptr) break;
    EXPECT_EQ(std::char_traits<MXWCHAR>::length(field), static_cast<std::size_t>(length)) << "field " << k;
    fields.emplace_back(field, length);
  }
  return fields;
}

TEST(Parser, HandleSplitsAtCommas) {
  struct Case {
    const MXWCHAR* text;
    std::vector<MXString> fields;
  };
  const Case cases[] = {
      {MXTEXT("a,,b"), {MXTEXT("a"), MXTEXT(""), MXTEXT("b")}},
      {MXTEXT("abc"), {MXTEXT("abc")}},
      {MXTEXT(","), {MXTEXT(""), MXTEXT("")}},
      {MXTEXT(",x"), {MXTEXT(""), MXTEXT("x")}},
      {MXTEXT("x,"), {MXTEXT("x"), MXTEXT("")}},
      {MXTEXT(" 1 , 2;3 "), {MXTEXT(" 1 "), MXTEXT(" 2;3 ")}},
  };
  for (const Case& c : cases) {
    CMXParser parser;
    ASSERT_EQ(parser.Handle(c.text, 1, true), 0);
    EXPECT_EQ(parser.Counts(), static_cast<int>(c.fields.size()));
    EXPECT_EQ(Fields(parser), c.fields);
    EXPECT_EQ(parser.Length(), static_cast<int>(std::char_traits<MXWCHAR>::length(c.text)));
    parser.Clear();
    EXPECT_EQ(MXString(parser.c_str()), c.text);
    EXPECT_EQ(parser.Counts(), -1);
  }
}

TEST(Parser, TrailingDelimiterFieldIsTheTerminatingNul) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("ab,"), 3, true), 0);
  int length = -1;
  EXPECT_EQ(parser.String(1, length, nullptr), parser.c_str() + 3);
  EXPECT_EQ(length, 0);
}

TEST(Parser, NewAndEmptyParsers) {
  CMXParser parser;
  EXPECT_EQ(parser.Counts(), -1);
  EXPECT_EQ(parser.Int(0, 7), 7);
  EXPECT_EQ(parser.Length(), 0);
  EXPECT_EQ(parser.Handle(MXTEXT(""), 1, true), -1);
  EXPECT_EQ(parser.Handle(nullptr, 0, true), -1);
  EXPECT_EQ(parser.HandleCB(nullptr, ';'), -1);
  EXPECT_EQ(parser.Counts(), -1);
  int length = 99;
  const MXWCHAR fallback[] = MXTEXT("none");
  EXPECT_EQ(parser.String(0, length, fallback), fallback);
  EXPECT_EQ(length, 99);
  EXPECT_EQ(parser.Float(0, 1.5f), 1.5f);
  EXPECT_EQ(parser.Double(0, 2.5), 2.5);
}

TEST(Parser, LoadWithoutSplitAndLengthZeroKeepsTheText) {
  CMXParser parser;
  EXPECT_EQ(parser.Handle(MXTEXT("1,2,3"), 5, false), 0);
  EXPECT_EQ(parser.Counts(), -1);
  EXPECT_EQ(parser.Length(), 5);
  // The length only decides whether the text is taken.
  EXPECT_EQ(parser.Handle(MXTEXT("4,5"), 1, true), 0);
  EXPECT_EQ(parser.Counts(), 2);
  EXPECT_EQ(parser.Handle(MXTEXT("ignored"), 0, true), 0);
  EXPECT_EQ(parser.Counts(), 2);
  EXPECT_EQ(parser.Int(1, -1), 5);
  // A null text with a length is refused and the held text stays.
  EXPECT_EQ(parser.Handle(nullptr, 3, false), -1);
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("4,5"));
  // The parser's own text, loaded again.
  EXPECT_EQ(parser.Handle(parser.c_str() + 2, 1, true), 0);
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("5"));
  // The string form.
  const MXString text = MXTEXT("7,8,9");
  EXPECT_EQ(parser.Handle(&text, true), 0);
  EXPECT_EQ(parser.Int(2, -1), 9);
  EXPECT_EQ(parser.Handle(static_cast<const MXString*>(nullptr), true), -1);
}

TEST(Parser, NumberReaders) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT(" 12,12px,x,-7,+3,\t-0,2147483647,2147483648,-2147483649,99999999999"), 1, true), 0);
  const int ints[] = {12, 12, 0, -7, 3, 0, 2147483647, 2147483647, -2147483647 - 1, 2147483647};
  ASSERT_EQ(parser.Counts(), 10);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(parser.Int(k, -1), ints[k]) << k;
  EXPECT_EQ(parser.Int(10, -1), -1);
  EXPECT_EQ(parser.Int(-1, -1), -1);

  ASSERT_EQ(parser.Handle(MXTEXT("1.5, -2.25e2,3e,.5,x,1e400,-1e400,1e-400,0.1,1.,5.e1"), 1, true), 0);
  const double doubles[] = {1.5, -225.0, 3.0, 0.5, 0.0, HUGE_VAL, -HUGE_VAL, 0.0, 0.1, 1.0, 50.0};
  ASSERT_EQ(parser.Counts(), 11);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(parser.Double(k, -1), doubles[k]) << k;
  EXPECT_EQ(parser.Float(8, -1), 0.1f);
  EXPECT_EQ(parser.Float(5, -1), HUGE_VALF);
  ASSERT_EQ(parser.Handle(MXTEXT("1e39,-1e39"), 1, true), 0);
  EXPECT_EQ(parser.Float(0, 0), HUGE_VALF);
  EXPECT_EQ(parser.Float(1, 0), -HUGE_VALF);
}

// A float is the double narrowed as a C conversion rounds it: everything
// below FLT_MAX and half a unit in its last place (3.4028235677973366e38,
// where the tie goes to the even infinity) gives FLT_MAX at most; a double
// beyond DBL_MAX and half its last place is an infinity.
TEST(Parser, NumbersRoundToTheNearestValueOfTheirType) {
  struct Case {
    const MXWCHAR* text;
    float asFloat;
    double asDouble;
  };
  const Case cases[] = {
      {MXTEXT("3.4028235e38"), FLT_MAX, 3.4028235e38},
      {MXTEXT("3.40282356e38"), FLT_MAX, 3.40282356e38},
      {MXTEXT("-3.4028235677973362e38"), -FLT_MAX, -3.4028235677973362e38},
      {MXTEXT("3.4028235677973366e38"), HUGE_VALF, 3.4028235677973366e38},
      {MXTEXT("-3.4028236e38"), -HUGE_VALF, -3.4028236e38},
      {MXTEXT("3.4028234e38"), 3.4028234e38f, 3.4028234e38},
      {MXTEXT("1.7976931348623158e308"), HUGE_VALF, DBL_MAX},
      {MXTEXT("-1.7976931348623159e308"), -HUGE_VALF, -HUGE_VAL},
      {MXTEXT("1e-46"), 0.0f, 1e-46},
      {MXTEXT("1.4e-45"), 1.4e-45f, 1.4e-45},
  };
  for (const Case& c : cases) {
    const std::string shown(c.text, c.text + std::char_traits<MXWCHAR>::length(c.text));
    CMXParser parser;
    ASSERT_EQ(parser.Handle(c.text, 1, true), 0);
    EXPECT_EQ(parser.Float(0, -1), c.asFloat) << shown;
    EXPECT_EQ(parser.Double(0, -1), c.asDouble) << shown;
  }
}

TEST(Parser, DelimiterWithinANumberEndsTheField) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("213141"), 6, false), 0);
  ASSERT_EQ(parser.HandleCB(nullptr, '1'), 0);
  EXPECT_EQ(parser.Counts(), 4);
  EXPECT_EQ(parser.Int(0, -1), 2);
  EXPECT_EQ(parser.Int(1, -1), 3);
  EXPECT_EQ(parser.Int(2, -1), 4);
  EXPECT_EQ(parser.Int(3, -1), 0);
}

TEST(Parser, HandleCBWithTheBuiltInSplitter) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("1;2"), 3, false), 0);
  ASSERT_EQ(parser.HandleCB(nullptr, 0x1003B), 0);  // only the low 16 bits count
  EXPECT_EQ(Fields(parser), (std::vector<MXString>{MXTEXT("1"), MXTEXT("2")}));
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("1;2"));
}

// A second split restores the first one's delimiters before it records its
// own, so the text comes back whole.
TEST(Parser, HandleCBAfterASplitSplitsTheLoadedText) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("a,b;c"), 5, true), 0);
  ASSERT_EQ(parser.HandleCB(nullptr, ';'), 0);
  EXPECT_EQ(Fields(parser), (std::vector<MXString>{MXTEXT("a,b"), MXTEXT("c")}));
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("a,b;c"));
}

// A split at commas after one at another delimiter records the comma again,
// so Clear writes commas back, over the held text and over a new one.
TEST(Parser, HandleAfterHandleCBPutsTheCommasBack) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("a,b;c"), 5, false), 0);
  ASSERT_EQ(parser.HandleCB(nullptr, ';'), 0);
  ASSERT_EQ(parser.Handle(MXTEXT("ignored"), 0, true), 0);
  EXPECT_EQ(Fields(parser), (std::vector<MXString>{MXTEXT("a"), MXTEXT("b;c")}));
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("a,b;c"));

  ASSERT_EQ(parser.HandleCB(nullptr, ';'), 0);
  ASSERT_EQ(parser.Handle(MXTEXT("x,y;z"), 5, true), 0);
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("x,y;z"));
}

// Splits at the delimiter and at spaces, as a splitting function must record.
int SplitAlsoAtSpaces(CMXParser* parser, MXWCHAR delimiter) {
  MXWCHAR* text = parser->c_str();
  parser->push(0);
  for (int i = 0; i < parser->Length(); ++i) {
    if (text[i] == delimiter || text[i] == ' ') {
      text[i] = 0;
      parser->push(static_cast<short>(i));
    }
  }
  parser->push(static_cast<short>(parser->Length()));
  return 0;
}

int RecordNonsense(CMXParser* parser, MXWCHAR) {
  parser->push(0);
  parser->push(-5);
  parser->push(1000);
  parser->push(2);
  return 42;
}

TEST(Parser, HandleCBWithASplittingFunction) {
  CMXParser parser;
  ASSERT_EQ(parser.Handle(MXTEXT("1|2|3"), 5, false), 0);
  ASSERT_EQ(parser.HandleCB(&SplitAlsoAtSpaces, '|'), 0);
  EXPECT_EQ(parser.Counts(), 3);
  EXPECT_EQ(parser.Int(2, -1), 3);
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("1|2|3"));

  // Offsets outside the text read as the fallback and are never written.
  ASSERT_EQ(parser.HandleCB(&RecordNonsense, '|'), 42);
  EXPECT_EQ(parser.Counts(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(parser.Int(k, -1), -1) << k;
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str()), MXTEXT("1|2|3"));
}

TEST(Parser, CopiesAreIndependent) {
  CMXParser source;
  ASSERT_EQ(source.Handle(MXTEXT("x,y,z"), 5, true), 0);
  CMXParser copy(source);
  CMXParser assigned;
  assigned.Handle(MXTEXT("old"), 3, true);
  assigned = source;
  int length = 0;
  for (const CMXParser* p : {&copy, &assigned}) {
    EXPECT_EQ(Fields(*p), Fields(source));
    EXPECT_NE(p->String(0, length, nullptr), source.String(0, length, nullptr));
  }
  source.Clear();
  EXPECT_EQ(copy.Counts(), 3);
  EXPECT_EQ(copy.Int(1, 0), 0);
  copy.Clear();
  EXPECT_EQ(MXString(copy.c_str()), MXTEXT("x,y,z"));
  EXPECT_EQ(assigned.Counts(), 3);
}

TEST(Parser, SplitsTextsOfAnyLength) {
  // 100,000 units: "0,1,2,...", the offsets run far past 32,767.
  MXString text;
  int fields = 0;
  while (text.size() < 100000) {
    const std::string number = std::to_string(fields++);
    text.append(number.begin(), number.end());
    text += ',';
  }
  text.resize(100000);
  fields = static_cast<int>(std::count(text.begin(), text.end(), MXWCHAR(','))) + 1;
  CMXParser parser;
  ASSERT_EQ(parser.Handle(&text, true), 0);
  ASSERT_EQ(parser.Counts(), fields);
  for (int k = 0; k < fields - 1; ++k) ASSERT_EQ(parser.Int(k, -1), k);
  int length = -1;
  parser.String(fields - 1, length, nullptr);
  EXPECT_EQ(parser.c_str() + parser.Length() - length, parser.String(fields - 1, length, nullptr));
  parser.Clear();
  EXPECT_EQ(MXString(parser.c_str(), parser.Length()), text);
}

}  // namespace
}  // namespace MorvexUNIT
