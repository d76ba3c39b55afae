// FormatAppend: every conversion, flag, width, precision and size prefix
// against the texts the Windows runtime's _vsnwprintf produces, refusals,
// unknown and truncated directives, and results of any length.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/format_util.h"

namespace MorvexUNIT {
namespace {

using test::Append;
using test::Bits;
using test::Format;
using test::Printable;

// One row of a table. The text in got is already formatted when the table is built, so only the
// comparison is left to do. The pointer expected ends at the first null character, which is why
// the %c case that outputs a null is checked outside the tables.
struct Case {
  const char* format;
  MXString got;
  const MXWCHAR* expected;
};

// Spells the format once and uses it twice: narrow for the failure message, and through MXTEXT for
// the call. The ## drops the comma when a row has no arguments, as in the "plain text" row.
// Arguments are passed on as they stand, so a row must give each directive the type it reads,
// hence 70000LL for %llhd beside plain 70000 for %hd.
#define ROW(expected, format, ...) \
  { format, Format(MXTEXT(format), ##__VA_ARGS__), MXTEXT(expected) }

void CheckAll(const Case* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the format in
    // the message tells which row it was.
    EXPECT_EQ(Printable(cases[i].got), Printable(cases[i].expected)) << "format: " << cases[i].format;
  }
}

// Takes the row count from the array type, so a table can grow without a number to keep in step.
// The two-argument call inside picks the pointer overload above, not this one again.
template <std::size_t N>
void CheckAll(const Case (&cases)[N]) {
  CheckAll(cases, N);
}

// Built from bits so that sign and fraction are exact. The three share an exponent of all ones: a
// zero fraction makes the infinity, and the top fraction bit a quiet NaN. kInd differs from kNan
// only in the sign bit, which selects the #IND spelling instead of #QNAN.
const double kInf = Bits(0x7FF0000000000000ull);
const double kNan = Bits(0x7FF8000000000000ull);
const double kInd = Bits(0xFFF8000000000000ull);

// Several rows differ from standard C and must stay that way. The 0 flag still fills the width
// when a precision is given: for %08.3d, -5 becomes -005 and then -0000005. A zero value with
// precision 0 prints no digits even for %#.0o, though a + or space flag still shows. hh cuts to 16
// bits like h, and F and N are accepted as prefixes that change nothing.
TEST(Format, IntegersFlagsWidthsAndSizes) {
  // For the h rows, 70000 - 65536 = 4464, which is 1170 in hex, and 32768 wraps to -32768. Zero
  // filling goes between prefix and digits: %#05x of 255 is 0x0ff. With # an octal number gets a
  // leading 0 only if the precision has not supplied one, so %#.3o of 1 is 001. A negative * width
  // means left alignment, and a negative * precision counts as none. In %*3d the width -5 becomes
  // 5 with left alignment, and the digit 3 then makes it 53.
  const Case cases[] = {
      ROW("plain text", "plain text"),
      ROW("", ""),
      ROW("7-ab", "%d-%s", 7, MXTEXT("ab")),
      ROW("-5|-5|4294967291|37777777773|fffffffb|FFFFFFFB", "%d|%i|%u|%o|%x|%X", -5, -5, -5, -5, -5, -5),
      ROW("+5| 5|+5|-0005|-5   | -005||1|+||", "%+d|% d|%+ d|%05d|%-5d|%5.3d|%.0d|%.0d|%+.0d|%#.0o|%#.0x", 5, 5, 5, -5,
          -5, -5, 0, 1, 0, 0, 0),
      ROW("0xff|0XFF|010| 0xff|0x0ff|0xff    |000000ff", "%#x|%#X|%#o|%#5x|%#05x|%-#8x|%08.3x", 255, 255, 8, 255, 255,
          255, 255),
      ROW("001|  010|00010|010  |010|010", "%#.3o|%#5o|%#05o|%#-5o|%#.1o|%#3.2o", 1, 8, 8, 8, 8, 8),
      ROW("0x001|0x001|0x1|0", "%#.3x|%#05.3x|%#.0x|%#x", 1, 1, 1, 0),
      ROW("-0000005|1       |00005|6    |   +7| 8   |9    ", "%08.3d|%-08d|%00005d|%--5d|%+ 5d|%- 5d|%0-5d", -5, 1, 5,
          6, 7, 8, 9),
      ROW("|||     |     |     |    +| ", "%.d|%.0i|%.u|%5.0d|%-5.0x|%#5.0o|%+5.0d|% .0d", 0, 0, 0, 0, 0, 0, 0, 0),
      ROW("5|5|5|5|5|5", "%+x|% x|%+u|% o|%+X|%+o", 5, 5, 5, 5, 5, 5),
      ROW("-2147483648|2147483647", "%d|%d", INT32_MIN, INT32_MAX),
      ROW("4464|4464|1170|-32768|32767|65535|4464", "%hd|%hu|%hx|%hd|%hd|%hu|%hhd", 70000, 70000, 70000, 32768, -32769,
          -1, 70000),
      ROW("-7|4294967289|-7|10|ff|FF", "%ld|%lu|%li|%lo|%lx|%lX", -7, -7, -7, 8, 255, 255),
      ROW("9223372036854775807|18446744073709551615|-9223372036854775808|123456789abcdef|123456789ABCDEF|1234567",
          "%lld|%llu|%I64d|%I64x|%llX|%I64o", INT64_MAX, UINT64_MAX, INT64_MIN, 0x123456789abcdefULL,
          0x123456789abcdefULL, 01234567ULL),
      ROW("-1|4294967295|ffffffff", "%I32d|%I32u|%I32x", -1, -1, -1),
      ROW("5|6|7|8|9", "%zd|%zx|%td|%jd|%ju", std::size_t{5}, std::size_t{6}, std::ptrdiff_t{7}, 8LL, 9ULL),
      ROW("5|6||", "%Fd|%Nd|%F|", 5, 6),
      ROW("    1|2    |3    |004|5|    1.50|00003|3    ", "%*d|%-*d|%*d|%.*d|%.*d|%*.*f|%0*d|%-0*d", 5, 1, 5, 2, -5, 3,
          3, 4, -3, 5, 8, 2, 1.5, 5, 3, 5, 3),
      ROW("0|0", "%.*d|%.*x", -1, 0, -2, 0),
      // Digits after a * width are appended to it; after a * precision they
      // are an unknown conversion character.
      ROW("1                                                    |                      2|3d|", "%*3d|%*3d|%.*3d|", -5,
          1, 2, 2, 1),
      // A 64-bit size wins over h; otherwise the last of h and l does.
      ROW("4464|4464|70000|70000|70000|4464|70000", "%hI32d|%I32hd|%llhd|%hlld|%jhd|%lhd|%hld", 70000, 70000, 70000LL,
          70000LL, 70000LL, 70000, 70000),
      // L changes nothing on an integer.
      ROW("-7|4294967289|11170|4464|4464|70000|70000", "%Ld|%Lu|%Lx|%hLd|%Lhd|%lLd|%LI64d", -7, -7, 70000, 70000, 70000,
          70000, 70000LL),
  };
  CheckAll(cases);
  // I is pointer-sized.
  EXPECT_EQ(Format(MXTEXT("%Id|%Iu|%Ix"), std::intptr_t{-1}, std::uintptr_t{5}, ~std::uintptr_t{0}),
            sizeof(void*) == 8 ? MXTEXT("-1|5|ffffffffffffffff") : MXTEXT("-1|5|ffffffff"));
}

TEST(Format, TextCharactersAndPointers) {
  // Bytes above 0x7F, to show that each is widened by its unsigned value: 0x80 becomes U+0080
  // rather than a code page's character or a sign-extended one.
  const char narrow_high[] = "\x80\xA4\xE9\xFF";
  // Lower-case s and c read wide text by default, upper-case S and C narrow, and h or l and w
  // override that. A narrow character keeps only the low byte of its argument, so 0x4142 prints as
  // B (0x42) while the wide forms print U+4142. A null string prints as (null), cut and padded
  // like any text: %10.2s gives eight spaces and "(n". The 0 flag pads text with zeros too, and
  // %.0c prints no character while %.3c still prints one.
  const Case cases[] = {
      ROW("w1|w2|n3|n4|w5|n6|w7|w8", "%s|%ls|%S|%hs|%ws|%hS|%lS|%wS", MXTEXT("w1"), MXTEXT("w2"), "n3", "n4",
          MXTEXT("w5"), "n6", MXTEXT("w7"), MXTEXT("w8")),
      ROW("(null)|(null)|(null)|(null)|(null)| (null)|(null) |(|        (n", "%s|%ls|%S|%hs|%ws|%7s|%-7S|%.1s|%10.2s",
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      ROW("    ab|ab    |x   |     ||abc||000ab|0000a", "%*.*s|%-*.*s|%*s|%5.s|%.s|%.10s|%s|%05s|%05.1s", 6, 2,
          MXTEXT("abcdef"), -6, 2, MXTEXT("abcdef"), -4, MXTEXT("x"), MXTEXT("abc"), MXTEXT("abc"), MXTEXT("abc"),
          MXTEXT(""), MXTEXT("ab"), MXTEXT("ab")),
      ROW("\u0080\u00A4\u00E9\u00FF|\u00E9", "%S|%C", narrow_high, 0x1E9),
      ROW("a|b|c|d|e|    f|g    |0000h", "%c|%lc|%C|%hc|%wc|%5c|%-5C|%05c", 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'),
      ROW("\u20AC|\u00E9|\u00E9", "%c|%C|%hc", 0x20AC, 0x1E9, 0x1E9),
      ROW("|b|     |d  |", "%.0c|%.3c|%5.0c|%-3c|", 'a', 'b', 'c', 'd'),
      ROW("x|y|z|w|v|u", "%#c|%+c|% s|%#s|%+S|%#S", 'x', 'y', MXTEXT("z"), MXTEXT("w"), "v", "u"),
      // The last of h, l, w and ll decides, ll giving the conversion its own
      // width back; L and the other sizes change nothing on text.
      ROW("c|d|ee|ff", "%llc|%llC|%lls|%llS", 'c', 'd', MXTEXT("ee"), "ff"),
      ROW("w1|n2|w3|n4|n5|w6|n7|w8|n9", "%hlls|%hllS|%hls|%lhs|%whs|%hws|%wllS|%lwhls|%lhhS", MXTEXT("w1"), "n2",
          MXTEXT("w3"), "n4", "n5", MXTEXT("w6"), "n7", MXTEXT("w8"), "n9"),
      ROW("w1|n2|n3|w4|n5|w6|n7|w8", "%Ls|%LS|%hLs|%lLS|%LhS|%I64s|%hI64s|%jls", MXTEXT("w1"), "n2", "n3", MXTEXT("w4"),
          "n5", MXTEXT("w6"), "n7", MXTEXT("w8")),
      ROW("x|y|\u4142|B|B|\u4142", "%Lc|%LC|%hllc|%whc|%hLc|%hwC", 'x', 'y', 0x4142, 0x4142, 0x4142, 0x4142),
  };
  CheckAll(cases);
  // The explicit length 3 is needed because a string built from the bare literal would end at the
  // null character in the middle.
  EXPECT_EQ(Format(MXTEXT("a%cb"), 0), MXString(MXTEXT("a\0b"), 3));
  // A precision bounds the reading of an unterminated string.
  const MXWCHAR unterminated[2] = {'o', 'k'};
  EXPECT_EQ(Format(MXTEXT("%.2s"), unterminated), MXTEXT("ok"));
  // Pointers: every digit in upper case; # adds 0X unless null; no zero
  // padding.
  void* const ab = reinterpret_cast<void*>(0xAB);
  // Two digits per byte give 16 digits on a 64-bit build and 8 on a 32-bit one, so the expected
  // texts can't be shared.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(Format(MXTEXT("%p|%#p|%20p|%-18p|%018p|%#p"), reinterpret_cast<void*>(0x1234), ab, ab, ab, ab, nullptr),
              MXTEXT("0000000000001234|0X00000000000000AB|    00000000000000AB|00000000000000AB  |  00000000000000AB|"
                     "0000000000000000"));
  } else {
    // The widths shrink with the digits: 10 around 8 digits leaves the same two blanks as 18
    // around 16 above, and %010p still fills them with spaces.
    EXPECT_EQ(Format(MXTEXT("%p|%#p|%10p|%-10p|%010p|%#p"), reinterpret_cast<void*>(0x1234), ab, ab, ab, ab, nullptr),
              MXTEXT("00001234|0X000000AB|  000000AB|000000AB  |  000000AB|00000000"));
  }
}

TEST(Format, FloatingPoint) {
  // %g picks its style after rounding: 999999.5 becomes 1.00000e6 at six digits, whose exponent
  // equals the precision, so it prints as 1e+006, while 0.00009999995 rounds up to 0.0001 and
  // stays in fixed style. Decimal exponents have at least three digits. %a prints 13 hex digits
  // unless told otherwise, and rounding may carry into its leading digit without changing the
  // exponent, so %.0a of 1.5 is 0x2p+0. Subnormal values keep a leading 0 and the exponent -1022.
  const Case cases[] = {
      ROW("1.000000e+000|1.000000E+000|1|1|0x1.0000000000000p+0|0X1.0000000000000P+0", "%e|%E|%g|%G|%a|%A", 1.0, 1.0,
          1.0, 1.0, 1.0, 1.0),
      ROW("0.000000e+000|0|0x0.0000000000000p+0|0.000000", "%e|%g|%a|%f", 0.0, 0.0, 0.0, 0.0),
      ROW("-0.000000e+000|-0|-0x0.0000000000000p+0|-0.000000|-0|-0e+000", "%e|%g|%a|%f|%.0f|%.0e", -0.0, -0.0, -0.0,
          -0.0, -0.0, -0.0),
      // Ties round away from zero; other cases by the exact binary value.
      ROW("1|2|3|4|-1|-3", "%.0f|%.0f|%.0f|%.0f|%.0f|%.0f", 0.5, 1.5, 2.5, 3.5, -0.5, -2.5),
      ROW("0.3|0.3|1.00|2.67|3e+000|2e+000", "%.1f|%.1f|%.2f|%.2f|%.0e|%.0e", 0.25, 0.35, 1.005, 2.675, 2.5, 1.5),
      ROW("0.9|3|1.13e+000|2.67|0.13|0.063", "%.1f|%.0f|%.2e|%.3g|%.2f|%.3f", 0.95, 2.5, 1.125, 2.675, 0.125, 0.0625),
      ROW("1000000000000001|4503599627370496|1|0", "%.0f|%.0f|%.0f|%.0f", 1e15 + 0.5, 4503599627370495.5,
          0.5000000000000001, 0.49999999999999994),
      // 17 significant digits, the exact value rounded half away from zero,
      // then zeros; a precision rounds those digits again.
      ROW("0.100000000000000010000000000000|0.333333333333333310000000000000|0.66666666666666663", "%.30f|%.30f|%.17f",
          0.1, 1.0 / 3, 2.0 / 3),
      ROW("1.0000000000000001000000000e-001|0.10000000000000001|0.1000000000000000100000000000000000000000",
          "%.25e|%.40g|%#.40g", 0.1, 0.1, 0.1),
      ROW("0.33333333333333331|3.3333333333333331e-001|0.6666666666666666300000000|1152921504606847000",
          "%.40g|%.16e|%#.25g|%.0f", 1.0 / 3, 1.0 / 3, 2.0 / 3, 1152921504606846976.0),
      ROW("0.11|0.16|0.012|0.10|0.1", "%.2f|%.2f|%.3f|%.2f|%.1f", 0.105, 0.155, 0.0115, 0.1049999999999999, 0.15),
      ROW("1.00000000000000010000e+300|1.000000e-300|1e-300", "%.20e|%e|%g", 1e300, 1e-300, 1e-300),
      ROW("4.940656e-324|4.94066e-324|0x0.0000000000001p-1022|4.94065645841246540000e-324", "%e|%g|%a|%.20e", 5e-324,
          5e-324, 5e-324, 5e-324),
      ROW("0.0000000000000000|-0.00000|0.00000000000000000000|-0.000", "%.16f|%.5f|%.20f|%.3f", 2.2250738585072014e-308,
          -0.000004, 5e-324, -0.0004),
      ROW("0e+000|-0.00e+000|0.0001|0.001", "%.0e|%.2e|%g|%.3g", 0.0, -0.0, 9.9999999e-5, 0.00099995),
      ROW("0.000000|1.000000e+022|10000000000000000000000.0000", "%f|%e|%.4f", 0.000000049, 1e22, 1e22),
      ROW("9.999999e+000|1e+001|9.9e+000|1.000000e-310", "%e|%.0e|%.1e|%e", 9.9999995, 9.5, 9.95, 1e-310),
      ROW("1.7976931348623157000000000000000000000000e+308", "%.40e", 1.7976931348623157e308),
      // %g
      ROW("100000|1e+006|0.0001|1e-005|1.23457e+008|0.000123457|1e+015", "%g|%g|%g|%g|%g|%g|%g", 100000.0, 1000000.0,
          1e-4, 1e-5, 123456789.0, 0.0001234567, 1e15),
      ROW("1.00000|100000.|1.00|1|1.|1.|1.e+000", "%#g|%#g|%#.3g|%.0g|%#.0g|%#.0f|%#.0e", 1.0, 100000.0, 1.0, 1.0, 1.0,
          1.0, 1.0),
      ROW("1.23e+003|0.3333333333|1.234e-005|0.10000000000000001|0.5|0.05", "%.3g|%.10g|%g|%.17g|%.0g|%.1g", 1234.5,
          1.0 / 3, 0.00001234, 0.1, 0.5, 0.05),
      ROW("0|1e+001|9.9|1e+006|0.0001|100|1e+003|9.99989e-321", "%.0g|%.1g|%.2g|%g|%g|%.3g|%.3g|%g", 0.0, 9.5, 9.95,
          999999.5, 0.00009999995, 99.95, 999.5, 1e-320),
      ROW("1.00e-005|0.00000|1.500000000|1.00000e+020|1.00000E-020", "%#.3g|%#g|%#.10g|%#g|%#G", 1e-5, 0.0, 1.5, 1e20,
          1e-20),
      ROW("1|1e+002|0.0001", "%.0g|%.0g|%.0G", 1.25, 123.0, 0.000125),
      // Flags and widths
      ROW("-0000001.500000e+000| 000000000001.500000|+00000000000000001.5|1.500000            ",
          "%020e|% 020f|%+020g|%-020f", -1.5, 1.5, 1.5, 1.5),
      ROW("0001.500|-01.5|+1.50   |+1.50e+000| 1.50   |1.50    ", "%08.3f|%05.1f|%-+08.2f|%+-08.2e|%- 8.2f|%0-8.2f",
          1.5, -1.5, 1.5, 1.5, 1.5, 1.5),
      ROW("1.500000|1.500000e+000|1.5", "%.*f|%.*e|%.*g", -1, 1.5, -5, 1.5, -2, 1.5),
      // A * precision of 0 is a precision; rounding carries over trailing
      // nines, and %g drops the zeros that leaves.
      ROW("3|3.|3e+000|1.3|1.30|1e+001", "%.*f|%#.*f|%.*e|%.3g|%#.3g|%.1g", 0, 3.14159, 0, 3.14159, 0, 3.14159, 1.2996,
          1.2996, 9.96),
      ROW("1.500000|2.500000e+000|3.5|4.500000", "%lf|%le|%lg|%hf", 1.5, 2.5, 3.5, 4.5),
      // L reads a double: the runtime's long double is one.
      ROW("1.500000|2.500000E+000|3.5|0x1.2000000000000p+2|5.500000|   6.50|7.500000",
          "%Lf|%LE|%Lg|%La|%llf|%7.2Lf|%hLlf", 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5),
      // %a
      ROW("0x0.fffffffffffffp-1022|0x1.999999999999ap-4|0x1.555p-2|0x2p+0|0X1.FF00000000000P+7|0x1.0000000000000p+0|"
          "0x2.0p+0",
          "%a|%a|%.3a|%.0a|%A|%#a|%.1a", 2.2250738585072009e-308, 0.1, 1.0 / 3, 1.5, 255.5, 1.0, 1.96875),
      ROW("0x1.fffffffffffffp+0|0x2p+0|0x1.08p+0", "%a|%.0a|%.2a", 1.9999999999999998, 1.9999999999999998, 1.03125),
      ROW("0x1.1p+0|0x1.2p+0|0x1.3p+0|0x1p+1|0x2p+1|0x1.000000000000p+0|0x0.00000000007e8p-1022",
          "%.1a|%.1a|%.1a|%.0a|%.0a|%.12a|%a", 1.03125, 1.09375, 1.15625, 2.5, 3.5, 1.0000000000000002, 1e-320),
      ROW("-0x1.0000000000000p+1|0x1.0000000000000p-1|0x0.000p+0|0x1.p+0|0x1.fffffffffffffp+1023|"
          "0x1.00000000000000000000p+0",
          "%a|%a|%.3a|%#.0a|%a|%.20a", -2.0, 0.5, 0.0, 1.0, 1.7976931348623157e308, 1.0),
      ROW("0x00000000001.8000000000000p+1|-0x0000000001.8000000000000p+1| 0X0000000001.8000000000000P+1|"
          "0x0000000000000000000001.80p+1|+0x1.8000000000000p+1",
          "%030a|%+030a|% 030A|%030.2a|%+a", 3.0, -3.0, 3.0, 3.0, 3.0),
      ROW("0x1.8000000000000p+1          ", "%-30a", 3.0),
  };
  CheckAll(cases);
  // The 301 digits of 1e300: its 17 significant ones, then zeros.
  EXPECT_EQ(Format(MXTEXT("%f"), 1e300), MXTEXT("10000000000000001") + MXString(284, '0') + MXTEXT(".000000"));
}

// The spelling stands where the digits would, so signs, widths, zero filling and exponents apply
// as for a finite number. Zeros complete the default places: %f shows #INF00 for its six, and %a
// adds nine zeros after #INF for its thirteen.
TEST(Format, InfinitiesAndNans) {
  const Case cases[] = {
      ROW("1.#INF00|1.#INF00e+000|1.#INF|0x1.#INF000000000p+0", "%f|%e|%g|%a", kInf, kInf, kInf, kInf),
      ROW("-1.#INF00|-1.#INF00e+000|-1.#INF|-0x1.#INF000000000p+0", "%f|%e|%g|%a", -kInf, -kInf, -kInf, -kInf),
      ROW("1.#QNAN0|1.#QNAN0e+000|1.#QNAN|0x1.#QNAN00000000p+0", "%f|%e|%g|%a", kNan, kNan, kNan, kNan),
      ROW("-1.#IND00|-1.#IND00e+000|-1.#IND|-0x1.#IND000000000p+0", "%f|%e|%g|%a", kInd, kInd, kInd, kInd),
      // Any NaN with the sign bit is the indefinite one, any other a quiet NaN.
      ROW("-1.#IND00|-1.#IND00|1.#QNAN0|1.#QNAN0", "%f|%f|%f|%f", Bits(0xFFF8000000000001ull),
          Bits(0xFFF0000000000001ull), Bits(0x7FF0000000000001ull), Bits(0x7FFFFFFFFFFFFFFFull)),
      // A precision rounds the spelling as if it were digits.
      ROW("1|1.$|1.#J|1.#IO|1.#INF000000|            1.#INF00|1.#INF00            |0000000000001.#INF00|+1.#INF00",
          "%.0f|%.1f|%.2f|%.3f|%.10f|%20f|%-20f|%020f|%+f", kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf),
      ROW("1e+000|1.$e+000|1.#Je+000|1.#IOe+000|1.#INF000000e+000|1.#INF|1.#J|1.#INF00E+000|1.#INF",
          "%.0e|%.1e|%.2e|%.3e|%.10e|%.0g|%.3g|%E|%G", kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf, kInf),
      ROW("1|1.$|1.#R|1.#QO|1.#QNAN00000|            1.#QNAN0|1.#QNAN0            |0000000000001.#QNAN0|+1.#QNAN0|"
          "1.#QNAN0",
          "%.0f|%.1f|%.2f|%.3f|%.10f|%20f|%-20f|%020f|%+f|%#f", kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan, kNan,
          kNan),
      ROW("-1|-1.$|-1.#J|-1.#IO|-1.#IND000000|           -1.#IND00|-1.#IND00           |-000000000001.#IND00",
          "%.0f|%.1f|%.2f|%.3f|%.10f|%20f|%-20f|%020f", kInd, kInd, kInd, kInd, kInd, kInd, kInd, kInd),
      ROW("1.#INF0|1.#QNANe+000|1.#QO|1.#QNB|1.#QNAN|1.#QNAN", "%.5f|%.5e|%.4g|%.5g|%.6g|%.8g", kInf, kNan, kNan, kNan,
          kNan, kNan),
      ROW("1|1.$|1.$e+000|1.#Re+000|1|1.#INF00|1.#INF00e+000|1.#INF", "%.1g|%.2g|%.1e|%.2e|%#.0f|%#f|%#e|%#g", kInf,
          kInf, kNan, kNan, kInf, kInf, kInf, kInf),
      ROW("1.#QNAN|1.#INF|-1.#IND|1.#J|1e+000|1e+000|0x1p+0|0x1p+0", "%.0g|%.0g|%.0g|%#.3g|%.0e|%#.0e|%.0a|%#.0a", kNan,
          kInf, kInd, kInf, kNan, kInf, kInf, kInf),
      ROW(" 1.#INF00| 1.#QNAN0e+000|-1.#IND|+1.#QNAN|  1.#INF00|-1.#IND00e+000", "% f|% e|% g|%+g|% 10f|%+010e", kInf,
          kNan, kInd, kNan, kInf, kInd),
      ROW("1.#QNAN|1.#QNAN0E+000|0X1.#QNAN00000000P+0|-0x1.$p+0|-0x1.#Jp+0", "%G|%E|%A|%.1a|%.2a", kNan, kNan, kNan,
          kInd, -kInf),
      ROW("00000000000000000001|-000001.$", "%020.0f|%09.1f", kNan, -kInf),
      // Without a precision %g spells them as they stand; # keeps the zeros.
      ROW("1.#INF|1.#INF0|1.#INF000000000000|1.#INF|1.#J|1.#INF|1|1.#QNAN|1.#QNAN0|1.#QNB",
          "%#g|%#.6g|%#.17g|%#.5g|%#.3g|%#.0g|%#.1g|%#g|%#.7g|%#.5g", kInf, kInf, kInf, kInf, kInf, kInf, kInf, kNan,
          kNan, kNan),
      ROW("1.#INF|1.#INF|1.#INF000000|1.#INF000000e+000|1.#IO|1e+000|1", "%.8g|%.17g|%#.10f|%#.10e|%#.3f|%#.0e|%#.0f",
          kInf, kInf, kInf, kInf, kInf, kInf, kInf),
      // The width covers the whole field, exponent included.
      ROW("      1e+000|-001E+000|  -0x1.#INF000000000p+0|1.#INF00  ", "%12.0e|%09.0E|%23a|%-10f", kInf, -kInf, -kInf,
          kInf),
  };
  CheckAll(cases);
}

TEST(Format, UnknownAndTruncatedSpecifications) {
  // An unknown conversion character ends the directive without output
  // and without taking an argument; the character itself is ordinary text.
  const Case cases[] = {
      ROW("abc", "abc%"),
      ROW("abc", "abc%5"),
      ROW("abc", "abc%-08.3l"),
      ROW("abcy|k|y|z|z|y|B|b|r|v|", "abc%y|%k|%5y|%-5z|%lz|%#.2y|%B|%b|%r|%v|%w"),
      ROW("xyd7", "x%yd%d", 7),
      ROW("Z|Z|qd|I|I6d|I3d|||Ilx", "%Z|%Z|%qd|%I|%I6d|%I3d|%I32|%I64|%Ilx"),
      ROW("||8589934593", "%ll|%h|%lld", 1LL + (2LL << 32)),
      ROW("-d|*d|*d|*d", "%5-d|%**d|%5*d|%.**d", 3, 4, 5),
      ROW("7|%|%7|", "%5%d|%%|%%%d|%-%", 7, 7),
      ROW("||", "%5%|%-5%|%05%"),
  };
  CheckAll(cases);
}

TEST(Format, RefusalsLeaveTheOutputAsItWas) {
  // The place a %n would write its count to; it has to stay 0.
  int target = 0;
  // "abc%d%n" has output ready before the refusal, so it shows that partial text is withdrawn as
  // well. 2147483648 is 2^31, one more than a 32-bit int holds, as width and as precision.
  const MXWCHAR* const refused[] = {MXTEXT("%n"),  MXTEXT("abc%d%n"),      MXTEXT("%5hn"),          MXTEXT("%lln"),
                                    MXTEXT("%Ln"), MXTEXT("%2147483648d"), MXTEXT("%.2147483648d"), MXTEXT("%*d")};
  for (const MXWCHAR* format : refused) {
    MXString out = MXTEXT("kept");
    // Only "%*d" has the * in second place. Its width INT32_MIN would mean left alignment with a
    // width of 2147483648, which does not fit an int; the other formats get a plain 5.
    const int star = format[1] == '*' ? INT32_MIN : 5;
    EXPECT_FALSE(Append(out, format, star, &target, 1.5)) << Printable(format);
    EXPECT_EQ(out, MXTEXT("kept"));
  }
  // In "abc%d%n" the %d takes the 5, and &target is next in line for %n, so a store would show
  // here.
  EXPECT_EQ(target, 0);
  EXPECT_EQ(Format(nullptr), MXTEXT("<refused>"));
}

TEST(Format, AppendsResultsOfAnyLength) {
  // The leading character proves that the result is appended, not assigned.
  MXString out = MXTEXT(">");
  const MXString long_arg(100000, 'w');
  ASSERT_TRUE(Append(out, MXTEXT("%s|%100000d|%-100000c|%.100000f"), long_arg.c_str(), 42, 'c', 0.5));
  // The parts are ">", three fields of 100,000 characters with a bar after each, and "0." followed
  // by 100,000 decimals. The offsets below rest on this, so the length is asserted first.
  ASSERT_EQ(out.size(), 1 + 100000 + 1 + 100000 + 1 + 100000 + 1 + 100002u);
  EXPECT_EQ(out.substr(0, 2), MXTEXT(">w"));
  EXPECT_EQ(out.substr(100001, 2), MXTEXT("| "));
  // The number field fills 100002 to 200001, so its right-aligned 42 ends just before the bar, and
  // the left-aligned c comes right after it.
  EXPECT_EQ(out.substr(200000, 4), MXTEXT("42|c"));
  EXPECT_EQ(out.substr(300002, 5), MXTEXT(" |0.5"));
  EXPECT_EQ(out.back(), '0');
  // The exact digits of the largest double, 309 before the point, and of the
  // smallest, 1,074 places after it.
  // The largest double, 309 digits before the point, and the smallest, 323
  // zeros after it: their 17 significant digits, then zeros.
  const MXString huge = Format(MXTEXT("%.0f"), 1.7976931348623157e308);
  // 17 + 292 = 309 digits. The zeros replace the value's true later digits.
  EXPECT_EQ(huge, MXTEXT("17976931348623157") + MXString(292, '0'));
  const MXString tiny = Format(MXTEXT("%.1100f"), 5e-324);
  // Two characters for "0." and 1,100 decimals.
  ASSERT_EQ(tiny.size(), 1102u);
  EXPECT_EQ(tiny.substr(0, 2 + 323), MXTEXT("0.") + MXString(323, '0'));
  // The value is about 4.94e-324, so its first non-zero digit is at decimal place 324, after 323
  // zeros.
  EXPECT_EQ(tiny.substr(2 + 323, 17), MXTEXT("49406564584124654"));
  // The remaining 1100 - 323 - 17 = 760 decimals are zeros.
  EXPECT_EQ(tiny.find_first_not_of('0', 2 + 323 + 17), MXString::npos);
}

}  // namespace
}  // namespace MorvexUNIT
