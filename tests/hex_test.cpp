// BinaryHexStr, BinaryToString and HexStr2Binary.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "mxunit/convert.h"

namespace {

using MorvexUNIT::MXString;

TEST(Hex, BinaryHexStr) {
  const unsigned short units[] = {0x00, 0x0A, 0xFF, 0x100, 0xABC, 0x1234, 0xFFFF};
  // Capacity must be at least four characters per unit, whatever the digits: two units give only
  // "000a", yet 7 is refused with -2 and 8 is accepted. A unit takes at least two digits and more
  // if it needs them, so the seven units give 2+2+2+3+3+4+4 = 20. A negative count returns twice
  // itself, -3 giving -6, and writes nothing.
  struct Case {
    int capacity, count, result;
    const MXWCHAR* text;  // null: nothing written
  };
  const Case cases[] = {
      {7, 2, -2, nullptr},
      {8, 2, 4, MXTEXT("000a")},
      {12, 3, 6, MXTEXT("000aff")},
      {16, 4, 9, MXTEXT("000aff100")},
      {28, 7, 20, MXTEXT("000aff100abc1234ffff")},
      {0, 0, 0, nullptr},
      {0, -3, -6, nullptr},
  };
  for (const Case& c : cases) {
    // The '#' fill shows whether anything was written, and it holds no NUL that could hide a
    // missing terminator.
    std::vector<MXWCHAR> out(40, '#');
    EXPECT_EQ(BinaryHexStr(out.data(), c.capacity, units, c.count), c.result) << c.capacity << " " << c.count;
    if (c.text != nullptr) {
      EXPECT_EQ(MXString(out.data()), c.text);
    } else {
      EXPECT_EQ(out[0], '#');
    }
  }
  // Two four-digit units fill 8 characters: no room for the NUL.
  const unsigned short wide[] = {0x1234, 0xFFFF};
  std::vector<MXWCHAR> out(9, '#');
  // The minimum of four characters per unit, 2 * 4 = 8, is met here, so that rule alone would let
  // the call through.
  EXPECT_EQ(BinaryHexStr(out.data(), 8, wide, 2), -2);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(BinaryHexStr(out.data(), 9, wide, 2), 8);
  EXPECT_EQ(MXString(out.data()), MXTEXT("1234ffff"));

  EXPECT_EQ(BinaryHexStr(nullptr, 8, units, 2), -1);
  EXPECT_EQ(BinaryHexStr(out.data(), 8, nullptr, 2), -1);
  // Doubling INT_MIN would overflow an int, so the result stays at INT_MIN.
  EXPECT_EQ(BinaryHexStr(out.data(), 8, units, INT_MIN), INT_MIN);
  // Four times 0x40000000 is 2^32, which is 0 in 32 bits; a wrapped check would accept the count
  // and read far past the seven units.
  EXPECT_EQ(BinaryHexStr(out.data(), INT_MAX, units, 0x40000000), -2);
}

TEST(Hex, BinaryToString) {
  const unsigned char bytes[] = {0x00, 0x0A, 0xFF};
  std::string text = "ab";
  EXPECT_TRUE(BinaryToString(&text, bytes, 3));
  EXPECT_EQ(text, "ab000aff");
  EXPECT_FALSE(BinaryToString(&text, bytes, 0));
  EXPECT_FALSE(BinaryToString(&text, nullptr, 3));
  EXPECT_FALSE(BinaryToString(nullptr, bytes, 3));
  // A negative count succeeds and appends nothing, while zero is refused above.
  EXPECT_TRUE(BinaryToString(&text, bytes, -1));
  EXPECT_EQ(text, "ab000aff");

  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  std::string hex;
  ASSERT_TRUE(BinaryToString(&hex, all.data(), 256));
  for (int i = 0; i < 256; ++i) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02x", i);
    EXPECT_EQ(hex.substr(2 * i, 2), expected);
  }
}

TEST(Hex, HexStr2Binary) {
  struct Case {
    const MXWCHAR* text;
    int capacity;
    bool ok;
    std::vector<unsigned char> bytes;  // the output's first bytes afterwards
  };
  const std::vector<unsigned char> untouched = {0x55, 0x55, 0x55};
  // Text that a lenient number parser takes, such as a blank, a sign or 0x, is refused. Rows with
  // a good first pair, such as "00 f", still expect 0x55 in front, so a failure must not leave a
  // partly converted output.
  const Case cases[] = {
      {MXTEXT("00aFFf"), 3, true, {0x00, 0xAF, 0xFF}},
      {MXTEXT("1f"), 3, true, {0x1F, 0x55, 0x55}},
      {MXTEXT("00aFFf"), 2, false, untouched},
      {MXTEXT("abc"), 3, false, untouched},
      {MXTEXT(""), 0, true, untouched},
      {MXTEXT("0g"), 3, false, untouched},
      {MXTEXT("00 f"), 3, false, untouched},
      {MXTEXT("00-1"), 3, false, untouched},
      {MXTEXT("00+f"), 3, false, untouched},
      {MXTEXT("0x"), 3, false, untouched},
      {MXTEXT("00\u00e9a"), 3, false, untouched},
      {MXTEXT("00"), -1, false, untouched},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out = untouched;
    EXPECT_EQ(HexStr2Binary(c.text, out.data(), c.capacity), c.ok) << testing::PrintToString(c.text);
    EXPECT_EQ(out, c.bytes) << testing::PrintToString(c.text);
  }
  unsigned char byte = 0;
  EXPECT_FALSE(HexStr2Binary(nullptr, &byte, 1));
  EXPECT_FALSE(HexStr2Binary(MXTEXT("00"), nullptr, 1));
  EXPECT_TRUE(HexStr2Binary(MXTEXT(""), nullptr, 0));
}

TEST(Hex, RoundTrip) {
  std::vector<unsigned char> bytes(1000);
  // For i = 1 this is 7919 >> 3 = 989, cut to the byte 0xDD.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7919 >> 3);
  std::string hex;
  ASSERT_TRUE(BinaryToString(&hex, bytes.data(), static_cast<int>(bytes.size())));
  const MXString wide(hex.begin(), hex.end());
  std::vector<unsigned char> back(bytes.size());
  ASSERT_TRUE(HexStr2Binary(wide.c_str(), back.data(), static_cast<int>(back.size())));
  EXPECT_EQ(back, bytes);
}

}  // namespace
