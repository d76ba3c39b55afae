// FormatAppend against the runtime's own _vsnwprintf (msvcrt.dll): the two
// must produce the same text, character for character, for every row.
//
// Rows left out on purpose, where Wine's msvcrt is at fault: left-justified
// infinities and NaNs (Wine turns their trailing zeros into spaces), a width
// on %e or %a of an infinity or NaN and a left-justified %a (Wine pads
// before the exponent, so the field grows past its width), a negative *
// precision other than -1 with %e or %g (Wine takes it as a precision), %p
// with a precision (Wine cuts the digits to it), integer fields of 23 or
// more digits or zero-padded ones of 23 or more units (Wine overruns a heap
// buffer on them), decimal places past a value's 17th significant digit
// (Wine prints the exact binary value where the runtime prints zeros, and
// rounds a precision on it, so "%.2f" of 0.105 is 0.10 in Wine and 0.11 in
// the runtime), and on text a size after another one (Wine keeps an earlier
// h or w over a later ll, and w over a later h, where the last one counts).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "support/format_util.h"

namespace MorvexUNIT {
namespace {

using component::FormatAppend;

std::wstring Ours(const wchar_t* format, ...) {
  MXString out;
  std::va_list args;
  va_start(args, format);
  const bool ok = FormatAppend(out, format, args);
  va_end(args);
  return ok ? out : L"<refused>";
}

std::wstring Runtime(const wchar_t* format, ...) {
  std::vector<wchar_t> buffer(1 << 16);
  std::va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return n < 0 ? L"<failed>" : std::wstring(buffer.data(), static_cast<std::size_t>(n));
}

using test::Bits;
using test::Printable;

struct Row {
  const char* format;
  std::wstring ours;
  std::wstring runtime;
};

#define ROW(format, ...) \
  { format, Ours(L"" format, ##__VA_ARGS__), Runtime(L"" format, ##__VA_ARGS__) }

TEST(FormatCrt, AgreesWithVsnwprintf) {
  const double inf = Bits(0x7FF0000000000000ull);
  const double nan = Bits(0x7FF8000000000000ull);
  const double ind = Bits(0xFFF8000000000000ull);
  void* const p1 = reinterpret_cast<void*>(0x1234);
  void* const p2 = reinterpret_cast<void*>(0xABCDEF01);
  const Row rows[] = {
      // Integers: conversions, flags, widths, precisions, stars, sizes.
      ROW("%d|%i|%u|%o|%x|%X", -5, -5, -5, -5, -5, -5),
      ROW("%d|%d|%u", INT32_MIN, INT32_MAX, UINT32_MAX),
      ROW("%+d|% d|%+ d|%05d|%-5d|%5.3d|%.0d|%.0d|%+.0d|%#.0o|%#.0x", 5, 5, 5, -5, -5, -5, 0, 1, 0, 0, 0),
      ROW("%#x|%#X|%#o|%#5x|%#05x|%-#8x|%08.3x|%#.3o|%#05o|%#x|%#o", 255, 255, 8, 255, 255, 255, 255, 1, 8, 0, 0),
      ROW("%08.3d|%-08d|%00005d|%+ 5d|%- 5d|%0-5d|%.d|%5.0d|%+5.0d|% .0d", -5, 1, 5, 7, 8, 9, 0, 0, 0, 0),
      ROW("%+x|% x|%+u|% o|%#10.5x|%-#10.5X|%#-010x", 5, 5, 5, 5, 255, 255, 255),
      ROW("%*d|%-*d|%*d|%.*d|%.*d|%*.*d|%0*d|%-0*d|%.*x", 5, 1, 5, 2, -5, 3, 3, 4, -3, 5, 8, 2, 1, 5, 3, 5, 3, -1, 0),
      ROW("%hd|%hu|%hx|%hd|%hhd|%ld|%lu|%lx|%li", 70000, 70000, 70000, -32769, 70000, -7L, -7L, 255L, -7L),
      ROW("%lld|%llu|%I64d|%I64x|%llX|%I64o|%jd", INT64_MAX, UINT64_MAX, INT64_MIN, 0x123456789abcdefULL,
          0x123456789abcdefULL, 01234567ULL, -9LL),
      ROW("%I32d|%I32u|%Id|%Ix|%zd|%zx|%td|%Fd|%Nd", -1, -1, -1, -1, 5u, 6u, 7, 8, 9),
      ROW("%*3d|%*3d|%.*3d|", -5, 1, 2, 2, 1),
      ROW("%hI32d|%I32hd|%llhd|%hlld|%jhd|%lhd|%hld|%hId", 70000, 70000, 70000LL, 70000LL, 70000LL, 70000, 70000,
          70000),
      // Text and characters.
      ROW("%s|%ls|%S|%hs|%ws|%hS|%lS|%wS", L"w1", L"w2", "n3", "n4", L"w5", "n6", L"w7", L"w8"),
      ROW("%s|%ls|%S|%hs|%ws|%7s|%-7S|%.1s|%10.2s", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr),
      ROW("%*.*s|%-*.*s|%*s|%5.s|%.s|%.10s|%s|%05s|%05.1s", 6, 2, L"abcdef", -6, 2, L"abcdef", -4, L"x", L"abc", L"abc",
          L"abc", L"", L"ab", L"ab"),
      ROW("%S|%hs|%C|%hc", "\x80\xA4\xE9\xFF", "\x7F\xC3\xA9", 0x1E9, 0xA9),
      ROW("%c|%lc|%C|%hc|%wc|%5c|%-5C|%05c|%c|%.0c|%.3c|%5.0c", L'a', L'b', 'c', 'd', L'e', L'f', 'g', L'h', 0x20AC,
          L'i', L'j', L'k'),
      ROW("a%cb|%#c|%+c|% s|%#s|%+S", 0, L'x', L'y', L"z", L"w", "v"),
      ROW("%llc|%llC|%lls|%llS", L'c', 'd', L"ee", "ff"),
      ROW("%Ls|%LS|%hLs|%lLS|%Lc|%LC|%Ld|%Lu|%hLd|%Lhd|%LI64d", L"w1", "n2", "n3", L"w4", L'x', 'y', -7, -7, 70000,
          70000, 70000LL),
      ROW("%p|%p|%10p|%-10p|%#p|%010p|%#12p|%#p", p1, nullptr, p2, p1, p2, p1, p1, nullptr),
      // Floating point: forms, flags, rounding, extremes.
      ROW("%e|%E|%g|%G|%a|%A|%f", 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0),
      ROW("%e|%g|%a|%f|%e|%g|%a|%f|%.0f|%.0e", 0.0, 0.0, 0.0, 0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0),
      ROW("%.0f|%.0f|%.0f|%.0f|%.0f|%.0f|%.0e|%.0e|%.2f|%.3f", 0.5, 1.5, 2.5, 3.5, -0.5, -2.5, 2.5, 1.5, 0.125, 0.0625),
      ROW("%.1f|%.1f|%.2f|%.2f|%.1f|%.2e|%.3g", 0.25, 0.35, 1.005, 2.675, 0.95, 1.125, 2.675),
      ROW("%.0f|%.0f|%.0f|%.0f", 1e15 + 0.5, 4503599627370495.5, 0.5000000000000001, 0.49999999999999994),
      // Large precisions of values whose exact digits end within 17.
      ROW("%.30f|%.25e|%.40g|%#.40g|%.17g|%.15g|%.40e", 0.5, 0.125, 0.375, 0x1p-20, 0.1, 0.1, 0x1p-20),
      ROW("%f|%.30e|%.40f|%e|%g|%.16e|%.0f", 1e22, 1e22, 1e22, 1e-300, 1e-300, 1.7976931348623157e308, 0x1p50),
      ROW("%e|%g|%a|%.16e|%f|%a|%.3a", 5e-324, 5e-324, 5e-324, 5e-324, 5e-324, 2.2250738585072009e-308, 1e-310),
      ROW("%.40a|%#.25A|%.30a|%40.20a|%+.16a", 0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -1.9999999999999998),
      ROW("%.16f|%.5f|%.3f|%f|%e|%.4f|%e|%.0e|%.1e", 2.2250738585072014e-308, -0.000004, -0.0004, 0.000000049, 1e22,
          1e22, 9.9999995, 9.5, 9.95),
      ROW("%g|%g|%g|%g|%g|%g|%g|%g|%g", 100000.0, 1000000.0, 1e-4, 1e-5, 123456789.0, 0.0001234567, 1e15, 9.9999999e-5,
          1e-320),
      ROW("%#g|%#g|%#.3g|%.0g|%#.0g|%#.0f|%#.0e|%#.3g|%#g|%#.10g|%#G", 1.0, 100000.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1e-5,
          0.0, 1.5, 1e-20),
      ROW("%.3g|%.10g|%.0g|%.1g|%.2g|%g|%.3g|%.3g|%.0g|%.0G", 1234.5, 1.0 / 3, 1.25, 9.5, 9.95, 999999.5, 99.95, 999.5,
          123.0, 0.000125),
      ROW("%020e|% 020f|%+020g|%-020f|%08.3f|%05.1f|%-+08.2f|%+-08.2e|%- 8.2f", -1.5, 1.5, 1.5, 1.5, 1.5, -1.5, 1.5,
          1.5, 1.5),
      ROW("%*.*f|%.*f|%.*e|%lf|%le|%lg|%hf", 8, 2, 1.5, -1, 1.5, -1, 2.5, 1.5, 2.5, 3.5, 4.5),
      ROW("%Lf|%LE|%Lg|%La|%7.2Lf|%.*f|%.*e|%.3g|%#.3g", 1.5, 2.5, 3.5, 4.5, 6.5, 0, 3.14159, 0, 3.14159, 1.2996,
          1.2996),
      ROW("%a|%a|%.3a|%.0a|%A|%#a|%.1a|%.2a|%.1a|%.1a|%.0a|%.0a", 2.2250738585072009e-308, 0.1, 1.0 / 3, 1.5, 255.5,
          1.0, 1.96875, 1.03125, 1.09375, 1.15625, 2.5, 3.5),
      ROW("%a|%.12a|%a|%.20a|%#.0a|%030a|%+030a|% 030A|%030.2a|%+a", 1.9999999999999998, 1.0000000000000002,
          1.7976931348623157e308, 1.0, 1.0, 3.0, -3.0, 3.0, 3.0, 3.0),
      // Infinities and NaNs.
      ROW("%f|%e|%g|%a|%f|%e|%g|%a", inf, inf, inf, inf, -inf, -inf, -inf, -inf),
      ROW("%f|%e|%g|%a|%f|%e|%g|%a", nan, nan, nan, nan, ind, ind, ind, ind),
      ROW("%f|%f|%f|%f", Bits(0xFFF8000000000001ull), Bits(0xFFF0000000000001ull), Bits(0x7FF0000000000001ull),
          Bits(0x7FFFFFFFFFFFFFFFull)),
      ROW("%.0f|%.1f|%.2f|%.3f|%.10f|%20f|%020f|%+f|%.0e|%.1e|%.3e|%.0g|%.3g|%E|%G", inf, inf, inf, inf, inf, inf, inf,
          inf, inf, inf, inf, inf, inf, inf, inf),
      ROW("%.0f|%.1f|%.2f|%.3f|%.10f|%20f|%020f|%+f|%#f|%.5e|%.4g|%.5g|%.8g", nan, nan, nan, nan, nan, nan, nan, nan,
          nan, nan, nan, nan, nan),
      ROW("%.0f|%.1f|%.2f|%.3f|%20f|%020f|%.4e|%.3g|%.1g", ind, ind, ind, ind, ind, ind, ind, ind, ind),
      ROW("%#.0f|%#e|%#g|%#.3g|%.0g|%.0e|%.0a|%#.0a|%.1a|%.2a|%A", inf, inf, inf, inf, nan, nan, inf, inf, ind, -inf,
          nan),
      ROW("% f|% e|% g|%+g|% 10f|%+010e|%020.0f|%09.1f", inf, nan, ind, nan, inf, ind, nan, -inf),
      ROW("%#g|%#.6g|%#.17g|%#.5g|%#.3g|%#.0g|%#.1g|%#g|%#.7g|%.8g|%.17g|%#.10f|%#.10e|%#.3f", inf, inf, inf, inf, inf,
          inf, inf, nan, nan, inf, inf, inf, inf, inf),
      // Unknown conversion characters and truncated directives.
      ROW("abc%"),
      ROW("abc%5"),
      ROW("abc%-08.3l"),
      ROW("abc%y|%k|%5y|%-5z|%lz|%#.2y|%B|%r|%v|%w|%Z|%qd|%t|%z|%j|"),
      ROW("x%yd%d", 7),
      ROW("%I|%I6d|%I3d|%I32|%I64|%Ilx|%ll|%h|%lld", 1LL + (2LL << 32)),
      ROW("%5-d|%**d|%5*d|%.**d", 3, 4, 5),
      ROW("%5%d|%%|%%%d|%-%|%5%|%-5%|%05%", 7, 7),
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Printable(row.ours), Printable(row.runtime)) << "format: " << row.format;
  }
}

// A result longer than any fixed buffer agrees as well.
TEST(FormatCrt, AgreesOnLongResults) {
  const std::wstring text(20000, L'x');
  EXPECT_EQ(Ours(L"%s|%20000d|%.300f|%-5000c|%.1100f|%.800e", text.c_str(), 42, 0.375, L'c', 0x1p-20, 0x1p-20),
            Runtime(L"%s|%20000d|%.300f|%-5000c|%.1100f|%.800e", text.c_str(), 42, 0.375, L'c', 0x1p-20, 0x1p-20));
}

// On text, whether Wine lets an earlier size win over a later one where the
// runtime lets the last count: h or w before ll, w before h.
bool WineKeepsTheEarlierSize(const std::string& first, const std::string& second) {
  const bool narrowOrWide = first == "h" || first == "hh" || first == "w";
  return (narrowOrWide && second == "ll") || (first == "w" && second[0] == 'h');
}

// Every size prefix, and every pair of them, on every conversion.
TEST(FormatCrt, SizePrefixesAgreeInEveryCombination) {
  const std::string sizes[] = {"", "h", "hh", "l", "ll", "L", "w", "I", "I32", "I64", "j", "z", "t", "F", "N"};
  const std::string conversions = "diuoxXpcCsSeEfgGaA";
  const long long integer = 0x0000000500011170LL;  // a 32-bit read takes 70000, and the next one 5
  const int unit = 0x4142;                         // U+4142 wide, 'B' narrow
  const wchar_t* const text = L"ab";               // "ab" wide, "a" narrow
  int rows = 0;
  for (const char c : conversions) {
    const bool isText = c == 'c' || c == 'C' || c == 's' || c == 'S';
    for (const std::string& first : sizes) {
      for (const std::string& second : sizes) {
        if (first.empty() && !second.empty()) continue;
        if (isText && WineKeepsTheEarlierSize(first, second)) continue;
        const std::string directive = "[%" + first + second + c + "]|%d";
        const std::wstring format(directive.begin(), directive.end());
        std::wstring ours;
        std::wstring runtime;
        if (c == 'c' || c == 'C') {
          ours = Ours(format.c_str(), unit, 77);
          runtime = Runtime(format.c_str(), unit, 77);
        } else if (c == 's' || c == 'S') {
          ours = Ours(format.c_str(), text, 77);
          runtime = Runtime(format.c_str(), text, 77);
        } else if (std::string("eEfgGaA").find(c) != std::string::npos) {
          ours = Ours(format.c_str(), 1.5, 77);
          runtime = Runtime(format.c_str(), 1.5, 77);
        } else {
          ours = Ours(format.c_str(), integer, 77);
          runtime = Runtime(format.c_str(), integer, 77);
        }
        EXPECT_EQ(Printable(ours), Printable(runtime)) << "format: " << directive;
        ++rows;
      }
    }
  }
  EXPECT_GT(rows, 3000);
}

}  // namespace
}  // namespace MorvexUNIT
