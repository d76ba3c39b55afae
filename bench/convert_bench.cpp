// Text and value conversion against what a user would write instead: hex
// text against boost::algorithm::hex/unhex, the converters against swscanf,
// and the parser's split and field reads against a std::u16string_view find
// loop. Each pair checks once that both sides give the same result.
#include <benchmark/benchmark.h>

#include <boost/algorithm/hex.hpp>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mxunit/convert.h"

namespace {

using MorvexUNIT::CMXParser;
using MorvexUNIT::MXString;

// Times library conversions and their hand-written equivalents on fixed inputs, and stops the
// whole program when a result is wrong. Larger inputs are built before the timed loops: Bytes
// feeds the hex cases, HexText turns the same bytes into text for the decoders, and Line makes the
// number lists for the parser cases. The loops hand their results to DoNotOptimize so that the
// work is not removed as unused. Where a case is checked, Require reads what the last pass left
// behind, outside the timing, and aborts on a mismatch, so no later benchmark runs.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "benchmark sides disagree: %s\n", what);
    std::abort();
  }
}

// A xorshift generator with a fixed seed, so the same size gives the same bytes on every call. The
// decoding cases rely on this: they call Bytes again for the expected output instead of keeping a
// copy. The seed must not be zero, because xorshift would then yield only zeros.
std::vector<unsigned char> Bytes(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  std::uint32_t x = 2463534242u;
  for (unsigned char& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<unsigned char>(x);
  }
  return bytes;
}

// Boost writes upper-case hex digits, so ignoring case keeps the check independent of the letter
// case the other side uses. The casts to unsigned char matter because tolower is undefined for
// negative values other than EOF.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// --- hex text ---------------------------------------------------------------

void BM_BinaryToString(benchmark::State& state) {
  const auto bytes = Bytes(static_cast<std::size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    BinaryToString(&out, bytes.data(), static_cast<int>(bytes.size()));
    benchmark::DoNotOptimize(out.data());
  }
  std::string boost;
  boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(boost));
  Require(SameIgnoringCase(out, boost), "hex");
  // Counts the binary bytes, not the two hex digits written for each, so encoding and decoding
  // rates are on the same scale.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BoostHex(benchmark::State& state) {
  const auto bytes = Bytes(static_cast<std::size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    // back_inserter appends, so without this the text would grow by another copy in each
    // iteration.
    out.clear();
    boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

MXString HexText(std::size_t size) {
  std::string hex;
  const auto bytes = Bytes(size);
  BinaryToString(&hex, bytes.data(), static_cast<int>(bytes.size()));
  // Widens character by character, which keeps the values because hex digits are ASCII.
  return MXString(hex.begin(), hex.end());
}

void BM_HexStr2Binary(benchmark::State& state) {
  const MXString text = HexText(static_cast<std::size_t>(state.range(0)));
  // Sized to the decoded length, half the number of digits: 32 digits for the 16-byte case. The
  // Boost case needs the same sizing, since it writes through a plain iterator that cannot grow
  // the vector.
  std::vector<unsigned char> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    HexStr2Binary(text.c_str(), out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  Require(out == Bytes(out.size()), "unhex");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BoostUnhex(benchmark::State& state) {
  const MXString text = HexText(static_cast<std::size_t>(state.range(0)));
  std::vector<unsigned char> out(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    boost::algorithm::unhex(text.begin(), text.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
  }
  Require(out == Bytes(out.size()), "boost unhex");
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BinaryToString)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_BoostHex)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_HexStr2Binary)->Arg(16)->Arg(1 << 20);
BENCHMARK(BM_BoostUnhex)->Arg(16)->Arg(1 << 20);

// --- value converters -------------------------------------------------------

void BM_ConvRgb(benchmark::State& state) {
  COLORREF colour = 0;
  for (auto _ : state) {
    // The 9 is the length of "255,128,0" in characters, without the terminator; it must change
    // with the text.
    ConvRgb(&colour, MXTEXT("255,128,0"), 9, ',');
    benchmark::DoNotOptimize(colour);
  }
  // A COLORREF holds red in the low byte: 255 gives FF, 128 gives 80 in the next byte, and blue
  // adds 0.
  Require(colour == 0x000080FF, "rgb");
}

void BM_SwscanfRgb(benchmark::State& state) {
  COLORREF colour = 0;
  for (auto _ : state) {
    int r = 0, g = 0, b = 0;
    if (std::swscanf(L"255,128,0", L"%d,%d,%d", &r, &g, &b) == 3)
      colour = (r & 255u) | (g & 255u) << 8 | (b & 255u) << 16;
    benchmark::DoNotOptimize(colour);
  }
  Require(colour == 0x000080FF, "swscanf rgb");
}

void BM_ConvRect(benchmark::State& state) {
  RECT rect = {};
  for (auto _ : state) {
    // The length of 16 includes the spaces after the commas.
    ConvRect(&rect, MXTEXT("10, 20, 300, 400"), 16, ',');
    benchmark::DoNotOptimize(rect);
  }
  Require(rect.left == 10 && rect.bottom == 400, "rect");
}

void BM_SwscanfRect(benchmark::State& state) {
  RECT rect = {};
  for (auto _ : state) {
    int l, t, r, b;
    // The four ints start uninitialised and are read only when all four conversions succeed. The
    // %d conversion skips the space after each comma by itself.
    if (std::swscanf(L"10, 20, 300, 400", L"%d,%d,%d,%d", &l, &t, &r, &b) == 4) rect = RECT{l, t, r, b};
    benchmark::DoNotOptimize(rect);
  }
  Require(rect.left == 10 && rect.bottom == 400, "swscanf rect");
}

void BM_StrVersionToDWord(benchmark::State& state) {
  DWORD ms = 0, ls = 0;
  for (auto _ : state) {
    StrVersionToDWord(MXTEXT("10.0.19041.1288"), &ms, &ls);
    benchmark::DoNotOptimize(ms);
    benchmark::DoNotOptimize(ls);
  }
  // Two 16-bit parts go into each DWORD, the earlier one in the high half: 10 and 0 give
  // 0x000A0000, 19041 and 1288 give 0x4A610508.
  Require(ms == 0x000A0000 && ls == (19041u << 16 | 1288u), "version");
}

void BM_SwscanfVersion(benchmark::State& state) {
  DWORD ms = 0, ls = 0;
  for (auto _ : state) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::swscanf(L"10.0.19041.1288", L"%u.%u.%u.%u", &a, &b, &c, &d);
    ms = a << 16 | b;
    ls = c << 16 | d;
    benchmark::DoNotOptimize(ms);
    benchmark::DoNotOptimize(ls);
  }
  Require(ms == 0x000A0000 && ls == (19041u << 16 | 1288u), "swscanf version");
}

BENCHMARK(BM_ConvRgb);
BENCHMARK(BM_SwscanfRgb);
BENCHMARK(BM_ConvRect);
BENCHMARK(BM_SwscanfRect);
BENCHMARK(BM_StrVersionToDWord);
BENCHMARK(BM_SwscanfVersion);

// --- token parser -----------------------------------------------------------

// A line of `fields` numbers, "0,17,34,...".
std::u16string Line(int fields) {
  std::u16string line;
  for (int i = 0; i < fields; ++i) {
    if (i > 0) line += u',';
    for (char c : std::to_string(i * 17)) line += static_cast<char16_t>(c);
  }
  return line;
}

// Stops at the first character that is not a digit, so an empty field gives 0 and a sign is not
// understood. Overflow is not checked; the largest field used here is 63 * 17 = 1071.
int ViewInt(std::u16string_view field) {
  int value = 0;
  for (char16_t c : field) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// One parser reused for every line, as a reader of many lines would.
void BM_ParserSplitInts(benchmark::State& state) {
  const std::u16string line = Line(static_cast<int>(state.range(0)));
  const MXString text(line.begin(), line.end());
  CMXParser parser;
  long sum = 0;
  for (auto _ : state) {
    sum = 0;
    parser.Handle(text.c_str(), 1, true);
    for (int k = 0, n = parser.Counts(); k < n; ++k) sum += parser.Int(k, 0);
    benchmark::DoNotOptimize(sum);
  }
  // The closed form of 0 + 17 + 34 + ...: four fields give 17 * 4 * 3 / 2 = 102. It holds for one
  // pass because sum restarts at 0 in each iteration.
  Require(sum == 17L * state.range(0) * (state.range(0) - 1) / 2, "parser ints");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ViewFindInts(benchmark::State& state) {
  const std::u16string line = Line(static_cast<int>(state.range(0)));
  long sum = 0;
  for (auto _ : state) {
    sum = 0;
    const std::u16string_view view(line);
    for (std::size_t start = 0;;) {
      const std::size_t end = view.find(u',', start);
      // For the last field end is npos, and npos - start is still more than what remains, so
      // substr cuts the length to the end of the line. The loop tests for npos only after adding,
      // or that field would be lost.
      sum += ViewInt(view.substr(start, end - start));
      if (end == std::u16string_view::npos) break;
      start = end + 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  Require(sum == 17L * state.range(0) * (state.range(0) - 1) / 2, "view ints");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ParserSplitStrings(benchmark::State& state) {
  const std::u16string line = Line(static_cast<int>(state.range(0)));
  const MXString text(line.begin(), line.end());
  CMXParser parser;
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    parser.Handle(text.c_str(), 1, true);
    for (int k = 0, n = parser.Counts(); k < n; ++k) {
      int length = 0;
      benchmark::DoNotOptimize(parser.String(k, length, nullptr));
      total += static_cast<std::size_t>(length);
    }
    benchmark::DoNotOptimize(total);
  }
  // The field lengths plus the commas between them must make up the whole line: "0,17,34,51" has 7
  // digits and 3 commas, 10 characters.
  Require(total + static_cast<std::size_t>(state.range(0)) - 1 == line.size(), "parser strings");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ViewFindStrings(benchmark::State& state) {
  const std::u16string line = Line(static_cast<int>(state.range(0)));
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    const std::u16string_view view(line);
    for (std::size_t start = 0;;) {
      const std::size_t end = view.find(u',', start);
      const std::u16string_view field = view.substr(start, end - start);
      // Uses the view's pointer without copying the field, to match the parser side, which also
      // only obtains a pointer and a length.
      benchmark::DoNotOptimize(field.data());
      total += field.size();
      if (end == std::u16string_view::npos) break;
      start = end + 1;
    }
    benchmark::DoNotOptimize(total);
  }
  Require(total + static_cast<std::size_t>(state.range(0)) - 1 == line.size(), "view strings");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ParserSplitInts)->Arg(4)->Arg(64);
BENCHMARK(BM_ViewFindInts)->Arg(4)->Arg(64);
BENCHMARK(BM_ParserSplitStrings)->Arg(4)->Arg(64);
BENCHMARK(BM_ViewFindStrings)->Arg(4)->Arg(64);

}  // namespace

// Defines main, so it stands outside the unnamed namespace and the file builds into a program of
// its own.
BENCHMARK_MAIN();
