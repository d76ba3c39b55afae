// The log formatter on short messages and on floating-point values, beside
// the C library's vswprintf into a fixed buffer (the formatter grows a
// string instead, so its messages have no length limit).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cwchar>

#include "component/format.h"

namespace {

using MorvexUNIT::MXString;

// Times formatting through two variadic wrappers, Ours and Libc, which turn their arguments into
// the va_list that the underlying functions take. The string cases reuse one MXString, cleared
// before each call, while the C library cases overwrite one stack buffer.
bool Ours(MXString& out, const MXWCHAR* format, ...) {
  std::va_list args;
  va_start(args, format);
  const bool ok = MorvexUNIT::component::FormatAppend(out, format, args);
  va_end(args);
  return ok;
}

// The size counts wide characters, not bytes. vswprintf returns a negative value when the text and
// its terminator do not fit.
int Libc(wchar_t* buffer, std::size_t size, const wchar_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

void BM_FormatNumberAndText(benchmark::State& state) {
  MXString out;
  int i = 0;
  for (auto _ : state) {
    out.clear();
    Ours(out, MXTEXT("message %d: %s\n"), ++i, MXTEXT("short text"));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberAndText);

void BM_VswprintfNumberAndText(benchmark::State& state) {
  wchar_t buffer[4096];
  int i = 0;
  for (auto _ : state) {
    // In a wide format of the standard library, %ls is the conversion that takes a wchar_t string.
    benchmark::DoNotOptimize(Libc(buffer, 4096, L"message %d: %ls\n", ++i, L"short text"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VswprintfNumberAndText);

void BM_FormatDouble(benchmark::State& state) {
  MXString out;
  double v = 1.0 / 3;
  for (auto _ : state) {
    out.clear();
    Ours(out, MXTEXT("%f %g %e"), v, v, v);
    // Changes the input each time, so that no iteration formats the same number as the one before.
    v += 1.25;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDouble);

void BM_VswprintfDouble(benchmark::State& state) {
  wchar_t buffer[4096];
  double v = 1.0 / 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Libc(buffer, 4096, L"%f %g %e", v, v, v));
    v += 1.25;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VswprintfDouble);

void BM_FormatExtremeDouble(benchmark::State& state) {
  MXString out;
  for (auto _ : state) {
    out.clear();
    // The largest finite double and the smallest positive one, at the 17 significant digits that
    // are enough to restore any double exactly.
    Ours(out, MXTEXT("%.17g %.17g"), 1.7976931348623157e308, 4.9406564584124654e-324);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatExtremeDouble);

}  // namespace

BENCHMARK_MAIN();
