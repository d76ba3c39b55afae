// ConvRgb, ConvRect, ConvPoint and StrVersionToDWord.
#include <gtest/gtest.h>

#include "mxunit/convert.h"

namespace {

// Its top byte is non-zero, while the successful rows below all give a zero top byte, so an
// untouched colour can't pass for a converted one.
constexpr COLORREF kUntouched = 0xDEADBEEF;

TEST(Converters, ConvRgb) {
  struct Case {
    const MXWCHAR* text;
    int length;
    MXWCHAR delimiter;
    bool ok;
    COLORREF colour;
  };
  // Red goes in the low byte: 255,128,0 gives 0x000080FF. Each number keeps its low eight bits
  // (300 - 256 = 44, -1 gives 255) and x counts as 0. The length only has to be non-zero:
  // "1,2,3,4" with length 1 still yields three numbers.
  const Case cases[] = {
      {MXTEXT("255,128,0"), 9, ',', true, 0x000080FF}, {MXTEXT("1,2"), 3, ',', false, kUntouched},
      {MXTEXT("1,2,3,4"), 1, ',', true, 0x00030201},   {MXTEXT("300,0,0"), 7, ',', true, 44},
      {MXTEXT("256,-1,x"), 8, ',', true, 0x0000FF00},  {MXTEXT("1 2 3"), 5, ' ', true, 0x00030201},
      {MXTEXT("1, 2, 3"), 2, ',', true, 0x00030201},   {MXTEXT("1,2,3"), 0, ',', false, kUntouched},
      {MXTEXT(""), 1, ',', false, kUntouched},         {MXTEXT(",,"), 1, ',', true, 0},
  };
  for (const Case& c : cases) {
    COLORREF colour = kUntouched;
    EXPECT_EQ(ConvRgb(&colour, c.text, c.length, c.delimiter), c.ok) << testing::PrintToString(c.text);
    EXPECT_EQ(colour, c.colour) << testing::PrintToString(c.text);
  }
  EXPECT_FALSE(ConvRgb(nullptr, MXTEXT("1,2,3"), 5, ','));
  COLORREF colour = kUntouched;
  EXPECT_FALSE(ConvRgb(&colour, nullptr, 5, ','));
  EXPECT_EQ(colour, kUntouched);
}

TEST(Converters, ConvRectAndConvPoint) {
  RECT rect = {1, 2, 3, 4};
  EXPECT_TRUE(ConvRect(&rect, MXTEXT("10, 20, 30, 40"), 14, ','));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 30);
  EXPECT_EQ(rect.bottom, 40);
  rect = {1, 2, 3, 4};
  // Three numbers are too few, and the checks below show that none of them was stored.
  EXPECT_FALSE(ConvRect(&rect, MXTEXT("10,20,30"), 8, ','));
  EXPECT_FALSE(ConvRect(&rect, MXTEXT("10,20,30,40"), 0, ','));
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
  EXPECT_FALSE(ConvRect(nullptr, MXTEXT("1,2,3,4"), 7, ','));

  POINT point = {9, 9};
  EXPECT_TRUE(ConvPoint(&point, MXTEXT("-5;7"), 4, ';'));
  EXPECT_EQ(point.x, -5);
  EXPECT_EQ(point.y, 7);
  // With ';' as delimiter the comma splits nothing, so a second number is lacking.
  EXPECT_FALSE(ConvPoint(&point, MXTEXT("-5,7"), 4, ';'));
  EXPECT_FALSE(ConvPoint(&point, MXTEXT("1;2"), 0, ';'));
  EXPECT_EQ(point.x, -5);
  EXPECT_FALSE(ConvPoint(nullptr, MXTEXT("1;2"), 3, ';'));
}

TEST(Converters, StrVersionToDWord) {
  struct Case {
    const MXWCHAR* text;
    DWORD ms, ls;
  };
  // Parts are not masked to 16 bits: 1.70000 gives 65536 + 70000 = 135536, the excess carrying
  // into the upper half, and 65536 shifted up leaves 0. Missing or unreadable parts count as 0,
  // and a fifth is ignored.
  const Case cases[] = {
      {MXTEXT("1.2.3.4"), 0x00010002, 0x00030004},
      {MXTEXT("5"), 0x00050000, 0},
      {MXTEXT(""), 0, 0},
      {MXTEXT("1.70000"), 135536, 0},
      {MXTEXT("1. 2 .x.4.9"), 0x00010002, 0x00000004},
      {MXTEXT("65536.0.-1"), 0, 0xFFFF0000},
  };
  for (const Case& c : cases) {
    // Starts at 77 so that an expected 0 proves a write.
    DWORD ms = 77, ls = 77;
    EXPECT_TRUE(StrVersionToDWord(c.text, &ms, &ls)) << testing::PrintToString(c.text);
    EXPECT_EQ(ms, c.ms) << testing::PrintToString(c.text);
    EXPECT_EQ(ls, c.ls) << testing::PrintToString(c.text);
  }
  DWORD ms = 77, ls = 77;
  EXPECT_FALSE(StrVersionToDWord(nullptr, &ms, &ls));
  EXPECT_FALSE(StrVersionToDWord(MXTEXT("1.2"), nullptr, &ls));
  EXPECT_EQ(ms, 77u);
  EXPECT_EQ(ls, 77u);
}

}  // namespace
