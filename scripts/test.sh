#!/usr/bin/env bash
# Runs every test of mxunit: the native build (g++), AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer on the concurrency tests, the
# Windows DLL under Wine, the fuzz targets (clang, replayed and run for a
# bounded time), and a consumer project built against the installed package.
# Installs what it needs when missing. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
OUT=${MXUNIT_BUILD_ROOT:-build}
passed=0 failed=0

step() { echo; echo "==> $*"; }

configure_build() {  # DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

run_ctest() {  # DIR CTEST-ARGS...
  local dir=$1; shift
  local log="$dir/ctest.log" status=0
  (cd "$dir" && ctest -j"$JOBS" --output-on-failure --no-tests=error --timeout 900 "$@") 2>&1 | tee "$log" || status=1
  local line
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local total bad
    bad=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    total=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    failed=$((failed + 1))
    status=1
  fi
  return $status
}

overall=0

step "installing what the tests need"
mxunit_require build wine display fuzz

step "native build (g++, -Wall -Wextra -Werror)"
configure_build "$OUT/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest "$OUT/native" || overall=1

step "AddressSanitizer + UndefinedBehaviorSanitizer"
configure_build "$OUT/asan" -DCMAKE_BUILD_TYPE=Debug -DMXUNIT_SANITIZE=address,undefined -DMXUNIT_BUILD_EXAMPLES=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$OUT/asan" || overall=1

step "ThreadSanitizer (concurrency tests)"
configure_build "$OUT/tsan" -DCMAKE_BUILD_TYPE=Debug -DMXUNIT_SANITIZE=thread -DMXUNIT_BUILD_EXAMPLES=OFF \
  -DMXUNIT_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1 run_ctest "$OUT/tsan" -R "${MXUNIT_TSAN_TESTS:-Concurrency}" || overall=1

step "Windows DLL (mingw-w64 i686) under Wine"
configure_build "$OUT/win" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
file "$OUT/win/bin/mxunit.dll"
imports=$(i686-w64-mingw32-objdump -p "$OUT/win/bin/mxunit.dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
echo "mxunit.dll imports: $imports"
if echo "$imports" | grep -qiE 'libgcc|libstdc|libwinpthread'; then
  echo "mxunit.dll needs a runtime DLL beside the system ones"; failed=$((failed + 1)); overall=1
fi
run_ctest "$OUT/win" || overall=1
WINEPREFIX="$(cd "$OUT/win" && pwd)/wineprefix" wineserver -k 2>/dev/null || true  # the suite's persistent server

step "fuzz targets (clang, libFuzzer): corpus replay, then ${FUZZ_SECONDS}s each"
CXX=clang++ configure_build "$OUT/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMXUNIT_BUILD_FUZZERS=ON \
  -DMXUNIT_BUILD_TESTS=OFF -DMXUNIT_BUILD_EXAMPLES=OFF -DMXUNIT_BUILD_TOOLS=OFF \
  -DMXUNIT_SANITIZE=address,undefined
for fuzzer in "$OUT"/fuzz/bin/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  scratch="$OUT/fuzz/corpus-$name"
  mkdir -p "$scratch"
  if "$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$scratch" "fuzz/corpus/$name" \
      >"$OUT/fuzz/$name.log" 2>&1; then
    echo "$name: no finding in ${FUZZ_SECONDS}s"
    passed=$((passed + 1))
  else
    echo "$name: FAILED"; tail -n 40 "$OUT/fuzz/$name.log"
    failed=$((failed + 1)); overall=1
  fi
done

step "install, then build and run a consumer project against the package"
rm -rf "$OUT/prefix"
cmake --install "$OUT/native" --prefix "$PWD/$OUT/prefix" >/dev/null
if scripts/consumer-check.sh "$PWD/$OUT/prefix" "$OUT/consumer"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); overall=1
fi

echo
echo "tests: $passed passed, $failed failed"
exit $overall
