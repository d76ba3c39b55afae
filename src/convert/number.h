// Decimal numbers read from wide text, shared by the token parser and the
// value converters. Every reader takes a half-open range [begin, end) and
// never looks past `end`, so a field is read on its own whether or not its
// delimiter has been overwritten.
#ifndef MXUNIT_SRC_CONVERT_NUMBER_H_
#define MXUNIT_SRC_CONVERT_NUMBER_H_

#include <cstdint>

#include "mxunit/types.h"

namespace MorvexUNIT::convert {

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool IsSpace(MXWCHAR c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading white space, an optional sign, then decimal digits up to the first
// other unit; 0 without digits. Saturates at INT_MIN and INT_MAX.
inline int ParseInt(const MXWCHAR* p, const MXWCHAR* end) noexcept {
  while (p != end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint32_t value = 0;
  for (; p != end; ++p) {
    const std::uint32_t digit = static_cast<std::uint32_t>(*p) - '0';
    if (digit > 9) break;
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  return static_cast<int>(negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value));
}

// Leading white space, an optional sign, digits with an optional fraction and
// an optional exponent, rounded to nearest; 0 without a number. Beyond the
// range of double: an infinity; below it: zero.
double ParseDouble(const MXWCHAR* begin, const MXWCHAR* end);

// `value` narrowed to single precision as a C conversion does: rounded to
// nearest, ties to even. Below FLT_MAX and half a unit in its last place
// (about 3.4028235678e38) that is at most FLT_MAX; from there on, an
// infinity. A NaN stays a NaN.
float NarrowToFloat(double value) noexcept;

}  // namespace MorvexUNIT::convert

#endif  // MXUNIT_SRC_CONVERT_NUMBER_H_
