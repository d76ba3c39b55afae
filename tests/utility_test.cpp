// RecalcuRect, RecalcuRectOffset, RotateRect, FloatToInt, IsDigit and
// GetDirectory for the executable.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "mxunit/convert.h"

namespace {

using MorvexUNIT::MXString;

// Used inside EXPECT_TRUE, because the comparison in EXPECT_EQ is compiled within gtest and would
// not find an operator from this unnamed namespace.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
         std::to_string(r.bottom) + ")";
}

TEST(Utility, RecalcuRect) {
  const RECT reference = {5, 5, 105, 55};
  struct Case {
    RECT layout;
    const RECT* reference;
    RECT result;
  };
  // A layout holds x, y, width and height; the result holds edges. A position of 65535 centres:
  // (800 - 200) / 2 = 300. A negative position counts from the far edge: -110 + 800 = 690. A size
  // of zero or less ends that far from the far edge: 800 - 10 = 790. With a reference, a size of
  // 65535 takes the reference's, here 100 by 50. Without one it is literal, and the centred -32367
  // is negative, so 800 is added: -31567.
  const Case cases[] = {
      {{10, 20, 100, 50}, nullptr, {10, 20, 110, 70}},
      {{65535, 65535, 200, 100}, nullptr, {300, 250, 500, 350}},
      {{-110, 10, 100, 0}, nullptr, {690, 10, 790, 600}},
      {{10, 10, -10, -10}, nullptr, {10, 10, 790, 590}},
      {{0, 0, 0, 0}, nullptr, {0, 0, 800, 600}},
      {{65535, 0, 65535, 65535}, &reference, {350, 0, 450, 50}},
      {{65535, 0, 65535, 65535}, nullptr, {-31567, 0, 33968, 65535}},
      {{65535, 65535, 801, 601}, nullptr, {0, 0, 801, 601}},  // (-1) / 2 truncates to 0
      {{-1, -1, -1, -1}, &reference, {799, 599, 799, 599}},
      {{INT_MAX, 0, INT_MAX, 1}, nullptr, {INT_MAX, 0, -2, 1}},  // wraps around
  };
  for (const Case& c : cases) {
    const RECT layout = c.layout;
    const RECT r = RecalcuRect(800, 600, &layout, c.reference);
    EXPECT_TRUE(r == c.result) << Show(c.layout) << " gave " << Show(r);
    // The input must come back unchanged.
    EXPECT_TRUE(layout == c.layout);
  }
  EXPECT_TRUE(RecalcuRect(800, 600, nullptr, nullptr) == (RECT{0, 0, 0, 0}));

  const RECT layout = {10, 20, 100, 50};
  // The offset moves the rectangle and keeps its size: left 10 + 5, right 110 + 5.
  EXPECT_TRUE(RecalcuRectOffset(800, 600, &layout, 5, -5, nullptr) == (RECT{15, 15, 115, 65}));

  RECT rect = {1, 2, 3, 4};
  RotateRect(&rect);
  EXPECT_TRUE(rect == (RECT{2, 1, 4, 3}));
  RotateRect(nullptr);
}

TEST(Utility, FloatToInt) {
  struct Case {
    float value;
    int places, result;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Positive values go up when one of the first `places` decimals is 5 or more: 2.25 at 2 places
  // gives 3. 2.4f is stored as about 2.400000095, so 12 places reach the 9 and give 3. Negative
  // values truncate, and values out of range clamp.
  const Case cases[] = {
      {2.5f, 1, 3},
      {2.4f, 1, 2},
      {2.7f, 0, 2},
      {2.25f, 2, 3},
      {0.05f, 2, 1},
      {-2.5f, 1, -2},
      {-2.7f, 3, -2},
      {2.7f, -4, 2},
      {0.04f, 2, 0},
      {1.5f, 1, 2},
      {2.5f, 9, 3},
      {2.5f, 40, 3},
      {2.4f, 12, 3},
      {2.0f, 12, 2},
      {3e9f, 1, INT_MAX},
      {-3e9f, 1, INT_MIN},
      {inf, 2, INT_MAX},
      {-inf, 2, INT_MIN},
      {2147483520.f, 0, 2147483520},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToInt(c.value, c.places), c.result) << c.value << " " << c.places;
  // NaN has no side to clamp to and gives 0.
  EXPECT_EQ(FloatToInt(std::numeric_limits<float>::quiet_NaN(), 1), 0);
}

TEST(Utility, IsDigit) {
  const MXWCHAR digits[] = MXTEXT("0123");
  EXPECT_TRUE(IsDigit(digits, 4));
  EXPECT_FALSE(IsDigit(digits, 5));  // the NUL
  EXPECT_TRUE(IsDigit(MXTEXT("12a"), 2));
  EXPECT_FALSE(IsDigit(MXTEXT("12a"), 3));
  // '/' and ':' are the direct neighbours of '0' and '9', so these two lines test both ends of the
  // range.
  EXPECT_FALSE(IsDigit(MXTEXT("/:"), 1));
  EXPECT_FALSE(IsDigit(MXTEXT(":"), 1));
  EXPECT_FALSE(IsDigit(MXTEXT("\uff10"), 1));
  EXPECT_FALSE(IsDigit(digits, 0));
  EXPECT_FALSE(IsDigit(nullptr, 1));
}

// The executable's directory: the longest prefix ending in a separator.
TEST(Utility, GetDirectoryOfTheExecutable) {
  MXWCHAR buffer[4096];
  DWORD capacity = 4096;
  ASSERT_EQ(GetDirectory(nullptr, buffer, &capacity), buffer);
  EXPECT_EQ(capacity, 4096u);
  const MXString directory = buffer;
  ASSERT_GE(directory.size(), 2u);
  const MXWCHAR separator = directory.back();
  EXPECT_TRUE(separator == '/' || separator == '\\');
  // The path must be absolute: a separator comes first, or a drive colon second. The size check
  // above makes index 1 valid.
  EXPECT_EQ(directory.find_first_of(MXTEXT("\\/")) == 0 || directory[1] == ':', true);

  // Exactly enough room for the directory and its NUL, then one less.
  capacity = static_cast<DWORD>(directory.size() + 1);
  // The filler makes a missing terminator show up as trailing '#' characters.
  std::fill(std::begin(buffer), std::end(buffer), MXWCHAR('#'));
  EXPECT_EQ(MXString(GetDirectory(nullptr, buffer, &capacity)), directory);
  capacity = static_cast<DWORD>(directory.size());
  // When the terminator does not fit, the result is an empty string, not a shortened path.
  EXPECT_EQ(MXString(GetDirectory(nullptr, buffer, &capacity)), MXTEXT(""));
  capacity = 0;
  buffer[0] = '#';
  GetDirectory(nullptr, buffer, &capacity);
  // With capacity 0 there is no room even for a terminator, so the buffer stays untouched.
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetDirectory(nullptr, buffer, nullptr), buffer);
  EXPECT_EQ(GetDirectory(nullptr, nullptr, &capacity), nullptr);
}

}  // namespace
