// The log formatter: a printf-style engine over MXWCHAR text that reproduces
// the Windows runtime's wide printf family. Integers are converted by hand;
// floating-point values go through an exact binary-to-decimal conversion
// (a small big-integer routine) and are then rounded to the runtime's 17
// significant digits, with ties rounded away from zero as the runtime does.
#include "component/format.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MorvexUNIT::component {
namespace {

using Unit = MXWCHAR;

// The argument list, copied once so that helpers can take it by reference
// whatever the platform's va_list type is.
struct Args {
  std::va_list list;
};

enum class IntSize { k32, k16, k64 };
enum class CharSize { kDefault, kNarrow, kWide };

// One parsed conversion directive.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  std::size_t width = 0;
  int precision = -1;        // -1: none given
  bool size16 = false;       // h, unless l comes after it
  bool size64 = false;       // ll, I64 or j
  bool sizePointer = false;  // I, z or t
  CharSize charSize = CharSize::kDefault;
  Unit conversion = 0;
};

// ---------------------------------------------------------------------------
// Output

// Collects output in a small buffer and hands it on to the string in large
// pieces, so that a short message costs one append. Narrow text becomes
// UTF-16 byte by byte, each byte the code unit of the same value, as the
// runtime maps narrow text in the "C" locale.
class Writer {
 public:
  explicit Writer(MXString& out) : m_out(out) {}

  void Put(Unit c) {
    if (m_count == kSize) Flush();
    m_buffer[m_count++] = c;
  }

  void Put(const Unit* text, std::size_t n) {
    if (n > kSize - m_count) {
      Flush();
      if (n > kSize) {
        m_out.append(text, n);
        return;
      }
    }
    for (std::size_t i = 0; i < n; ++i) m_buffer[m_count + i] = text[i];
    m_count += n;
  }

  void PutNarrow(const char* text, std::size_t n) {
    while (n > 0) {
      if (m_count == kSize) Flush();
      const std::size_t k = n < kSize - m_count ? n : kSize - m_count;
      for (std::size_t i = 0; i < k; ++i)
        m_buffer[m_count + i] = static_cast<Unit>(static_cast<unsigned char>(text[i]));
      m_count += k;
      text += k;
      n -= k;
    }
  }

  void PutNarrow(const char* text) { PutNarrow(text, std::strlen(text)); }

  void Fill(std::size_t n, Unit c) {
    if (n > kSize - m_count) {
      Flush();
      m_out.append(n, c);
      return;
    }
    std::fill(m_buffer + m_count, m_buffer + m_count + n, c);
    m_count += n;
  }

  void Flush() {
    m_out.append(m_buffer, m_count);
    m_count = 0;
  }

 private:
  static constexpr std::size_t kSize = 256;
  MXString& m_out;
  Unit m_buffer[kSize];
  std::size_t m_count = 0;
};

// Appends one field: `prefix` (sign, radix marker), then the body of
// `length` units that `body(out)` appends, padded with spaces to the width
// (on the right when left-justified), or with zeros between prefix and body
// when the 0 flag is given and `zeroOk`.
template <class Body>
void AppendField(Writer& out, const Directive& conv, const char* prefix, std::size_t length, bool zeroOk, Body&& body) {
  const std::size_t prefixLength = std::strlen(prefix);
  const std::size_t used = prefixLength + length;
  const std::size_t fill = conv.width > used ? conv.width - used : 0;
  const bool zeros = conv.zero && zeroOk && !conv.left;
  if (!conv.left && !zeros) out.Fill(fill, ' ');
  out.PutNarrow(prefix, prefixLength);
  if (zeros) out.Fill(fill, '0');
  body(out);
  if (conv.left) out.Fill(fill, ' ');
}

// ---------------------------------------------------------------------------
// Integers

std::uint64_t ReadUnsigned(Args& args, IntSize size) {
  switch (size) {
    case IntSize::k16:
      return static_cast<unsigned short>(va_arg(args.list, unsigned int));
    case IntSize::k64:
      return va_arg(args.list, unsigned long long);
    case IntSize::k32:
      break;
  }
  return va_arg(args.list, unsigned int);
}

std::int64_t ReadSigned(Args& args, IntSize size) {
  switch (size) {
    case IntSize::k16:
      return static_cast<short>(va_arg(args.list, int));
    case IntSize::k64:
      return va_arg(args.list, long long);
    case IntSize::k32:
      break;
  }
  return va_arg(args.list, int);
}

// Writes the digits of `value` in `base` backwards, ending at `end`; returns
// the first digit (`end` itself for the value 0).
template <unsigned Base>
char* WriteDigits(std::uint64_t value, char* end, const char* digitChars) {
  if (Base == 10) {
    for (; value > UINT32_MAX; value /= 10) *--end = digitChars[value % 10];
    for (auto v = static_cast<std::uint32_t>(value); v != 0; v /= 10) *--end = digitChars[v % 10];
  } else {
    for (; value != 0; value /= Base) *--end = digitChars[value % Base];
  }
  return end;
}

// Appends `value` in `base` (8, 10 or 16) with at least as many digits as the
// precision asks (1 by default, so that 0 shows as "0"). The alternate form of
// octal makes the first digit a 0; `prefix` holds the sign or the 0x marker.
void AppendInteger(Writer& out, const Directive& conv, std::uint64_t value, unsigned base, bool upper,
                   const char* prefix) {
  const char* const digitChars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];
  char* const end = digits + sizeof digits;
  char* const first = base == 10   ? WriteDigits<10>(value, end, digitChars)
                      : base == 16 ? WriteDigits<16>(value, end, digitChars)
                                   : WriteDigits<8>(value, end, digitChars);
  const std::size_t count = static_cast<std::size_t>(end - first);
  const std::size_t minDigits = conv.precision < 0 ? 1 : static_cast<std::size_t>(conv.precision);
  std::size_t zeros = minDigits > count ? minDigits - count : 0;
  if (base == 8 && conv.alt && value != 0 && zeros == 0) zeros = 1;
  AppendField(out, conv, prefix, zeros + count, true, [&](Writer& o) {
    o.Fill(zeros, '0');
    o.PutNarrow(first, count);
  });
}

const char* SignPrefix(const Directive& conv, bool negative) {
  if (negative) return "-";
  if (conv.plus) return "+";
  return conv.space ? " " : "";
}

// ---------------------------------------------------------------------------
// Exact decimal form of a double

// The layout of an IEEE 754 double.
constexpr int kFractionBits = 52;
constexpr int kSignBit = 63;
constexpr int kExponentMask = 0x7FF;  // also the biased exponent of infinities and NaNs
constexpr int kExponentBias = 1023;
// The fraction's 52 bits in hexadecimal digits: the default precision of %a.
constexpr int kFractionHexDigits = kFractionBits / 4;
// The places of %e, %f and %g when no precision is given.
constexpr std::size_t kDefaultPlaces = 6;
// The significant digits the runtime's conversion gives a double; every
// place after them prints as 0.
constexpr int kSignificantDigits = 17;
// An exponent as the runtime writes it: the letter, the sign and three digits.
constexpr std::size_t kExponentLength = 5;

// The decimal digits of a non-negative value: value = 0.D x 10^point, where D
// is `digits[0..count)` without trailing zeros (count 0 for zero). The digit
// at a position outside D is 0. Infinities and NaNs are spelled the
// runtime's way, as the "digits" 1#INF, 1#QNAN, 1#IND with point 1, and go
// through the same rounding and layout (which gives the runtime's 1.#J for
// %.2f of an infinity).
struct Decimal {
  char digits[800];
  int count = 0;
  int point = 1;
};

// An unsigned big integer, just large enough for m x 5^1074 (2,547 bits).
class BigInt {
 public:
  explicit BigInt(std::uint64_t v) {
    m_limbs[0] = static_cast<std::uint32_t>(v);
    m_limbs[1] = static_cast<std::uint32_t>(v >> 32);
    m_size = m_limbs[1] != 0 ? 2 : 1;
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < m_size; ++i) {
      carry += static_cast<std::uint64_t>(m_limbs[i]) * factor;
      m_limbs[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) m_limbs[m_size++] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOf5(int exponent) {
    for (; exponent >= 13; exponent -= 13) MultiplyBy(1220703125);  // 5^13
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    MultiplyBy(rest);
  }

  void ShiftLeft(int bits) {
    const int limbs = bits / 32;
    const int shift = bits % 32;
    m_limbs[m_size] = 0;
    for (int i = m_size; i >= 0; --i) {
      const std::uint64_t wide = static_cast<std::uint64_t>(m_limbs[i]) << shift;
      const std::uint32_t below = i > 0 && shift != 0 ? m_limbs[i - 1] >> (32 - shift) : 0;
      m_limbs[i + limbs] = static_cast<std::uint32_t>(wide) | below;
    }
    for (int i = 0; i < limbs; ++i) m_limbs[i] = 0;
    m_size += limbs + 1;
    while (m_size > 1 && m_limbs[m_size - 1] == 0) --m_size;
  }

  // Divides by 10^9 in place and returns the remainder.
  std::uint32_t DivideByBillion() {
    constexpr std::uint64_t kBillion = 1000000000;
    std::uint64_t rest = 0;
    for (int i = m_size - 1; i >= 0; --i) {
      rest = rest << 32 | m_limbs[i];
      m_limbs[i] = static_cast<std::uint32_t>(rest / kBillion);
      rest %= kBillion;
    }
    while (m_size > 1 && m_limbs[m_size - 1] == 0) --m_size;
    return static_cast<std::uint32_t>(rest);
  }

  bool IsZero() const { return m_size == 1 && m_limbs[0] == 0; }

  // Writes the decimal digits, most significant first; returns their count.
  int ToDigits(char* to) {
    std::uint32_t groups[96];  // groups of nine digits, least significant first
    int groupCount = 0;
    do groups[groupCount++] = DivideByBillion();
    while (!IsZero());
    std::uint32_t top = groups[groupCount - 1];
    int count = 0;
    for (std::uint32_t v = top; v != 0; v /= 10) ++count;
    for (int i = count - 1; i >= 0; --i, top /= 10) to[i] = static_cast<char>('0' + top % 10);
    for (int g = groupCount - 2; g >= 0; --g) {
      std::uint32_t v = groups[g];
      for (int i = 8; i >= 0; --i, v /= 10) to[count + i] = static_cast<char>('0' + v % 10);
      count += 9;
    }
    return count;
  }

 private:
  std::uint32_t m_limbs[84];  // limbs at and above m_size are unset
  int m_size = 1;
};

// The exact decimal digits of the finite, non-negative `mantissa` x 2^`exponent`.
void ToDecimal(std::uint64_t mantissa, int exponent, Decimal& d) {
  d.count = 0;
  d.point = 1;
  if (mantissa == 0) return;
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  BigInt n(mantissa);
  if (exponent >= 0) {
    n.ShiftLeft(exponent);
  } else {
    n.MultiplyByPowerOf5(-exponent);  // m x 2^e = m x 5^-e / 10^-e
  }
  d.count = n.ToDigits(d.digits);
  d.point = d.count + (exponent < 0 ? exponent : 0);
  while (d.digits[d.count - 1] == '0') --d.count;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit
// that follows (an exact tie rounds up, as in the runtime).
void Round(Decimal& d, int keep) {
  if (keep >= d.count) return;
  if (keep < 0 || (keep == 0 && d.digits[0] < '5')) {
    d.count = 0;
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.point;
    } else {
      ++d.digits[i];
      d.count = i + 1;
    }
  }
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
}

// The body of a decimal conversion: `intCount` digits from position
// `intFrom`, a point when `dot`, `fracCount` digits from `fracFrom`, and an
// exponent when `expChar` is not 0.
struct DecimalLayout {
  const Decimal* d;
  int intFrom;
  int intCount;
  bool dot;
  int fracFrom;
  std::size_t fracCount;
  char expChar;
  int exponent;

  std::size_t Length() const {
    return static_cast<std::size_t>(intCount) + (dot ? 1 : 0) + fracCount + (expChar != 0 ? kExponentLength : 0);
  }

  void AppendDigits(Writer& out, int from, std::size_t count) const {
    // Digits before D and after it are zeros; the middle is copied.
    std::size_t done = 0;
    for (; done < count && from + static_cast<long long>(done) < 0; ++done) out.Put('0');
    for (; done < count && from + static_cast<long long>(done) < d->count; ++done) {
      out.Put(static_cast<Unit>(d->digits[from + static_cast<int>(done)]));
    }
    out.Fill(count - done, '0');
  }

  void Append(Writer& out) const {
    AppendDigits(out, intFrom, static_cast<std::size_t>(intCount));
    if (dot) out.Put('.');
    AppendDigits(out, fracFrom, fracCount);
    if (expChar != 0) {
      // The runtime writes at least three exponent digits; a double needs no more.
      const int e = exponent < 0 ? -exponent : exponent;
      const char text[kExponentLength] = {expChar, exponent < 0 ? '-' : '+', static_cast<char>('0' + e / 100),
                                          static_cast<char>('0' + e / 10 % 10), static_cast<char>('0' + e % 10)};
      out.PutNarrow(text, kExponentLength);
    }
  }
};

// Lays out `d` in the fixed form with `precision` fraction digits.
DecimalLayout FixedLayout(const Decimal& d, std::size_t precision, bool alt) {
  const bool hasInt = d.point > 0;
  return {&d, hasInt ? 0 : -1, hasInt ? d.point : 1, precision > 0 || alt, d.point, precision, 0, 0};
}

// Lays out `d` as one digit, `precision` fraction digits and an exponent.
DecimalLayout ExponentLayout(const Decimal& d, std::size_t precision, bool alt, bool upper) {
  const int exponent = d.count == 0 ? 0 : d.point - 1;
  return {&d, 0, 1, precision > 0 || alt, 1, precision, upper ? 'E' : 'e', exponent};
}

// The number of places asked for, `fallback` when none is given.
std::size_t Places(int precision, std::size_t fallback) {
  return precision < 0 ? fallback : static_cast<std::size_t>(precision);
}

// A rounding position `places` digits after `base`. The digits of a double
// end within 1,074 places after the point, so a larger count keeps them all.
int Keep(int base, std::size_t places) { return base + static_cast<int>(places > 1100 ? 1100 : places); }

// Rounds and lays out `d` for the conversion e, f or g (`lower` is the
// conversion in lower case). For infinities and NaNs (`special`), the
// alternate form adds no point but keeps the trailing zeros of %g.
DecimalLayout DecimalLayoutFor(Decimal& d, Unit lower, int precision, bool alt, bool upper, bool special) {
  const bool pointAlt = alt && !special;
  if (lower == 'f') {
    const std::size_t places = Places(precision, kDefaultPlaces);
    Round(d, Keep(d.point, places));
    return FixedLayout(d, places, pointAlt);
  }
  if (lower == 'e') {
    const std::size_t places = Places(precision, kDefaultPlaces);
    Round(d, Keep(1, places));
    return ExponentLayout(d, places, pointAlt, upper);
  }
  // %g: P significant digits, in the fixed form when the exponent X lies in
  // [-4, P), trailing fraction zeros removed unless the alternate form is
  // asked for. Without a precision (or with 0), an infinity or NaN is
  // spelled as it stands.
  if (special && precision <= 0) return FixedLayout(d, static_cast<std::size_t>(d.count - 1), false);
  std::size_t p = Places(precision, kDefaultPlaces);
  if (p == 0) p = 1;
  Round(d, Keep(0, p));
  const long long x = d.count == 0 ? 0 : d.point - 1;
  const bool fixed = x >= -4 && x < static_cast<long long>(p);
  const int point = fixed ? d.point : 1;
  std::size_t frac = static_cast<std::size_t>(static_cast<long long>(p) - 1 - (fixed ? x : 0));
  if (!alt) {
    const std::size_t significant = d.count > point ? static_cast<std::size_t>(d.count - point) : 0;
    if (significant < frac) frac = significant;
  }
  return fixed ? FixedLayout(d, frac, pointAlt) : ExponentLayout(d, frac, pointAlt, upper);
}

// The runtime's spelling of infinities and NaNs: every NaN with the sign bit
// set is the indefinite NaN, every other NaN a quiet NaN.
void SpecialDigits(std::uint64_t fraction, bool negative, Decimal& d) {
  const char* text = fraction == 0 ? "1#INF" : negative ? "1#IND" : "1#QNAN";
  d.count = static_cast<int>(std::strlen(text));
  std::memcpy(d.digits, text, static_cast<std::size_t>(d.count));
  d.point = 1;
}

// %a and %A: a hexadecimal digit before the point (1, or 0 for zero and
// subnormals), `precision` hexadecimal digits (13 by default) rounded half
// away from zero (a carry makes the leading digit 2), and a binary exponent.
void AppendHexFloat(Writer& out, const Directive& conv, std::uint64_t fraction, int biased, const char* prefix,
                    bool upper) {
  const char* const digitChars = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  int lead = biased != 0 ? 1 : 0;
  int exponent = biased != 0 ? biased - kExponentBias : (fraction != 0 ? 1 - kExponentBias : 0);
  const std::size_t precision =
      conv.precision < 0 ? std::size_t{kFractionHexDigits} : static_cast<std::size_t>(conv.precision);
  int shown = precision < std::size_t{kFractionHexDigits} ? static_cast<int>(precision) : kFractionHexDigits;
  if (shown < kFractionHexDigits) {
    const int drop = 4 * (kFractionHexDigits - shown);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const bool up = (fraction & ((half << 1) - 1)) >= half;
    fraction >>= drop;
    if (up && ++fraction >> (4 * shown) != 0) {
      fraction = 0;
      ++lead;
    }
  }
  char head[16];
  int headCount = 0;
  head[headCount++] = static_cast<char>('0' + lead);
  if (precision > 0 || conv.alt) head[headCount++] = '.';
  for (int i = shown - 1; i >= 0; --i) head[headCount++] = digitChars[(fraction >> (4 * i)) & 0xF];
  const std::size_t zeros = precision - static_cast<std::size_t>(shown);
  char tail[8];
  int tailCount = 0;
  tail[tailCount++] = upper ? 'P' : 'p';
  tail[tailCount++] = exponent < 0 ? '-' : '+';
  if (exponent < 0) exponent = -exponent;
  char digits[4];
  int digitCount = 0;
  do digits[digitCount++] = static_cast<char>('0' + exponent % 10);
  while ((exponent /= 10) != 0);
  while (digitCount > 0) tail[tailCount++] = digits[--digitCount];
  const std::size_t length = static_cast<std::size_t>(headCount) + zeros + static_cast<std::size_t>(tailCount);
  AppendField(out, conv, prefix, length, true, [&](Writer& o) {
    o.PutNarrow(head, static_cast<std::size_t>(headCount));
    o.Fill(zeros, '0');
    o.PutNarrow(tail, static_cast<std::size_t>(tailCount));
  });
}

// The lower-case form of a conversion letter (other units as they are).
Unit ToLower(Unit c) { return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c - 'A' + 'a') : c; }

void AppendFloat(Writer& out, const Directive& conv, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> kSignBit) != 0;
  const int biased = static_cast<int>(bits >> kFractionBits & kExponentMask);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << kFractionBits) - 1);
  const bool special = biased == kExponentMask;
  const Unit lower = ToLower(conv.conversion);
  const bool upper = conv.conversion != lower;
  const bool hex = lower == 'a';
  const char* const sign = SignPrefix(conv, negative);
  char prefix[4] = {};
  std::strcat(prefix, sign);
  if (hex) std::strcat(prefix, upper ? "0X" : "0x");
  if (hex && !special) {
    AppendHexFloat(out, conv, fraction, biased, prefix, upper);
    return;
  }
  Decimal d;
  if (special) {
    SpecialDigits(fraction, negative, d);
  } else {
    // The value is the integer mantissa times 2 to the unbiased exponent less the fraction's bits.
    const std::uint64_t mantissa = biased != 0 ? fraction | std::uint64_t{1} << kFractionBits : fraction;
    ToDecimal(mantissa, (biased != 0 ? biased : 1) - kExponentBias - kFractionBits, d);
    // The runtime rounds to its 17 digits first and the precision rounds
    // those again, so "%.2f" of 0.105 (0.10499999999999999611...) is 0.11.
    Round(d, kSignificantDigits);
  }
  // The %a of an infinity or NaN is its fixed form with 13 places by
  // default and a zero binary exponent.
  DecimalLayout layout;
  if (hex) {
    const std::size_t places = Places(conv.precision, kFractionHexDigits);
    Round(d, Keep(1, places));
    layout = FixedLayout(d, places, false);
  } else {
    layout = DecimalLayoutFor(d, lower, conv.precision, conv.alt, upper, special);
  }
  const char* const tail = hex ? (upper ? "P+0" : "p+0") : "";
  AppendField(out, conv, prefix, layout.Length() + std::strlen(tail), true, [&](Writer& o) {
    layout.Append(o);
    o.PutNarrow(tail);
  });
}

// ---------------------------------------------------------------------------
// Text

// The length of `text`, reading no further than `limit` units.
template <class C>
std::size_t BoundedLength(const C* text, int limit) {
  std::size_t n = 0;
  while ((limit < 0 || n < static_cast<std::size_t>(limit)) && text[n] != 0) ++n;
  return n;
}

// Appends a string argument; a null one prints as "(null)".
void AppendText(Writer& out, const Directive& conv, bool wide, Args& args) {
  const Unit* units = wide ? va_arg(args.list, const Unit*) : nullptr;
  const char* bytes = wide ? nullptr : va_arg(args.list, const char*);
  if (units == nullptr && bytes == nullptr) bytes = "(null)";
  if (units != nullptr) {
    const std::size_t n = BoundedLength(units, conv.precision);
    AppendField(out, conv, "", n, true, [&](Writer& o) { o.Put(units, n); });
  } else {
    const std::size_t n = BoundedLength(bytes, conv.precision);
    AppendField(out, conv, "", n, true, [&](Writer& o) { o.PutNarrow(bytes, n); });
  }
}

// ---------------------------------------------------------------------------
// Parsing

enum class Step { kDone, kSkip, kRefuse };

// Reads the decimal digits at `p` onto `value`; false when it outgrows an int.
bool ReadCount(const Unit*& p, long long& value) {
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return false;
  }
  return true;
}

// The size of an integer argument.
IntSize IntSizeOf(const Directive& conv) {
  if (conv.size64 || (conv.sizePointer && sizeof(void*) == 8)) return IntSize::k64;
  return conv.size16 ? IntSize::k16 : IntSize::k32;
}

bool IsIntegerConversion(Unit c) { return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X'; }

// Parses the flags, width, precision and size of the directive at `p`
// (just past the %), leaving `p` on the conversion character.
bool ParseSpec(const Unit*& p, Args& args, Directive& conv) {
  for (;; ++p) {
    if (*p == '-') {
      conv.left = true;
    } else if (*p == '+') {
      conv.plus = true;
    } else if (*p == ' ') {
      conv.space = true;
    } else if (*p == '#') {
      conv.alt = true;
    } else if (*p == '0') {
      conv.zero = true;
    } else {
      break;
    }
  }
  // A * width may be followed by digits, which the runtime appends to it
  // ("%*3d" with 2 has width 23).
  long long count = 0;
  if (*p == '*') {
    ++p;
    count = va_arg(args.list, int);
    if (count < 0) {
      conv.left = true;
      count = -count;
    }
    if (count > INT_MAX) return false;
  }
  if (!ReadCount(p, count)) return false;
  conv.width = static_cast<std::size_t>(count);
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      const int star = va_arg(args.list, int);
      conv.precision = star < 0 ? -1 : star;
    } else {
      count = 0;
      if (!ReadCount(p, count)) return false;
      conv.precision = static_cast<int>(count);
    }
  }
  // Size prefixes, combined as the runtime does. On an integer a 64-bit
  // one wins, else the last of h and l counts; on text the last of h, l, w
  // and ll (which gives the conversion's own width back). I32, F and N (far
  // and near pointers) and L change nothing: a long double is a double in
  // the runtime.
  for (;;) {
    switch (*p) {
      case 'h':
        conv.size16 = true;
        conv.charSize = CharSize::kNarrow;
        ++p;
        continue;
      case 'l':
        if (p[1] == 'l') {
          conv.size64 = true;
          conv.charSize = CharSize::kDefault;
          p += 2;
        } else {
          conv.size16 = false;
          conv.charSize = CharSize::kWide;
          ++p;
        }
        continue;
      case 'w':
        conv.charSize = CharSize::kWide;
        ++p;
        continue;
      case 'j':
        conv.size64 = true;
        ++p;
        continue;
      case 'z':
      case 't':
        if (!IsIntegerConversion(p[1])) break;  // then an unknown conversion character
        conv.sizePointer = true;
        ++p;
        continue;
      case 'F':
      case 'N':
      case 'L':
        ++p;
        continue;
      case 'I':
        if (p[1] == '6' && p[2] == '4') {
          conv.size64 = true;
          p += 3;
          continue;
        }
        if (p[1] == '3' && p[2] == '2') {
          p += 3;
          continue;
        }
        if (IsIntegerConversion(p[1])) {
          conv.sizePointer = true;
          ++p;
          continue;
        }
        break;  // a lone I is an unknown conversion character
      default:
        break;
    }
    break;
  }
  conv.conversion = *p;
  return true;
}

// Converts the directive at `p` (just past the %) and moves `p` past it.
// An unknown conversion character ends the directive without output and
// is itself read again as ordinary text.
Step Convert(Writer& out, const Unit*& p, Args& args) {
  Directive conv;
  if (!ParseSpec(p, args, conv)) return Step::kRefuse;
  const Unit c = conv.conversion;
  switch (c) {
    case 'd':
    case 'i': {
      const std::int64_t v = ReadSigned(args, IntSizeOf(conv));
      const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      AppendInteger(out, conv, magnitude, 10, false, SignPrefix(conv, v < 0));
      break;
    }
    case 'u':
      AppendInteger(out, conv, ReadUnsigned(args, IntSizeOf(conv)), 10, false, "");
      break;
    case 'o':
      AppendInteger(out, conv, ReadUnsigned(args, IntSizeOf(conv)), 8, false, "");
      break;
    case 'x':
    case 'X': {
      const std::uint64_t v = ReadUnsigned(args, IntSizeOf(conv));
      const char* prefix = conv.alt && v != 0 ? (c == 'x' ? "0x" : "0X") : "";
      AppendInteger(out, conv, v, 16, c == 'X', prefix);
      break;
    }
    case 'p': {
      // Every digit of the address, in upper case (# adds 0X unless it is
      // null); the 0 flag and the precision do not apply.
      Directive fixed = conv;
      fixed.precision = static_cast<int>(2 * sizeof(void*));
      fixed.zero = false;
      const auto v = reinterpret_cast<std::uintptr_t>(va_arg(args.list, void*));
      AppendInteger(out, fixed, v, 16, true, conv.alt && v != 0 ? "0X" : "");
      break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      AppendFloat(out, conv, va_arg(args.list, double));
      break;
    case 's':
    case 'S': {
      const bool wide = conv.charSize == CharSize::kDefault ? c == 's' : conv.charSize == CharSize::kWide;
      AppendText(out, conv, wide, args);
      break;
    }
    case 'c':
    case 'C': {
      const bool wide = conv.charSize == CharSize::kDefault ? c == 'c' : conv.charSize == CharSize::kWide;
      const unsigned int v = va_arg(args.list, unsigned int);
      const Unit unit = wide ? static_cast<Unit>(v & 0xFFFF) : static_cast<Unit>(v & 0xFF);
      AppendField(out, conv, "", conv.precision == 0 ? 0 : 1, true, [&](Writer& o) {
        if (conv.precision != 0) o.Put(unit);
      });
      break;
    }
    case 'n':
      return Step::kRefuse;
    default:
      return Step::kSkip;
  }
  ++p;
  return Step::kDone;
}

}  // namespace

bool FormatAppend(MXString& out, const MXWCHAR* format, std::va_list args) {
  if (format == nullptr) return false;
  const std::size_t start = out.size();
  Args copy;
  va_copy(copy.list, args);
  bool ok = true;
  try {
    Writer writer(out);
    for (const Unit* p = format; *p != 0;) {
      const Unit* end = p;
      while (*end != 0 && *end != '%') ++end;
      writer.Put(p, static_cast<std::size_t>(end - p));
      p = end;
      if (*p == 0) break;
      ++p;
      if (*p == '%') {
        writer.Put('%');
        ++p;
      } else if (Convert(writer, p, copy) == Step::kRefuse) {
        ok = false;
        break;
      }
    }
    writer.Flush();
  } catch (...) {
    va_end(copy.list);
    out.resize(start);
    throw;
  }
  va_end(copy.list);
  if (!ok) out.resize(start);
  return ok;
}

}  // namespace MorvexUNIT::component
