// Decimal floating-point text: the longest prefix that forms a number is
// collected as ASCII and converted with std::from_chars, which rounds
// correctly and does not depend on the C locale.
#include "convert/number.h"

#include <charconv>
#include <cmath>
#include <string>

namespace MorvexUNIT::convert {

namespace {

bool IsDigitUnit(MXWCHAR c) { return c >= '0' && c <= '9'; }

}  // namespace

double ParseDouble(const MXWCHAR* p, const MXWCHAR* end) {
  while (p != end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';

  // The number's digits, and the decimal exponent of its leading non-zero
  // digit (which tells an overflow from an underflow).
  std::string digits;
  long leading = 0;  // exponent of the first non-zero digit, before the exponent part
  bool nonzero = false, any = false;
  for (; p != end && IsDigitUnit(*p); ++p) {
    digits += static_cast<char>(*p);
    any = true;
    if (nonzero) {
      ++leading;
    } else if (*p != '0') {
      nonzero = true;
    }
  }
  if (p != end && *p == '.') {
    const MXWCHAR* fraction = p + 1;
    std::string more = ".";
    for (; fraction != end && IsDigitUnit(*fraction); ++fraction) {
      more += static_cast<char>(*fraction);
      any = true;
      if (!nonzero) {
        --leading;
        if (*fraction != '0') nonzero = true;
      }
    }
    if (any) {
      digits += more;
      p = fraction;
    }
  }
  if (!any) return 0.0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const MXWCHAR* q = p + 1;
    bool expNegative = false;
    if (q != end && (*q == '-' || *q == '+')) expNegative = *q++ == '-';
    if (q != end && IsDigitUnit(*q)) {
      long exponent = 0;
      digits += expNegative ? "e-" : "e";
      for (; q != end && IsDigitUnit(*q); ++q) {
        digits += static_cast<char>(*q);
        if (exponent < 1000000) exponent = exponent * 10 + (*q - '0');
      }
      leading += expNegative ? -exponent : exponent;
    }
  }

  double value = 0.0;
  const std::from_chars_result result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range) value = leading > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

float NarrowToFloat(double value) noexcept {
  // FLT_MAX and half a unit in its last place: nearest rounding (ties to
  // even, and FLT_MAX is odd) takes this and everything beyond it to
  // infinity, and everything below it to a finite float.
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  if (std::fabs(value) >= kFloatOverflow) return std::signbit(value) ? -HUGE_VALF : HUGE_VALF;
  return static_cast<float>(value);
}

}  // namespace MorvexUNIT::convert
