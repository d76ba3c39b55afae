#!/usr/bin/env bash
# Runs every test of mxunit: a format check (scripts/format.sh), the native
# build (g++), AddressSanitizer with UndefinedBehaviorSanitizer,
# ThreadSanitizer on the concurrency tests, the Windows DLL under Wine, the
# fuzz targets (clang, replayed and run for a bounded time), a link check of
# the native and Windows builds (scripts/link-check.sh), and consumer
# projects built against the installed packages and the release packages
# (.tar.gz, the Debian packages, Windows ZIP), each from an empty folder. The
# Debian packages are also checked by lintian and installed, used and purged
# in a fresh Debian root; the shared library of each native build is
# compared with the kept ABI (abi/libmxunit.abi). Every build uses a preset
# of CMakePresets.json (folders build/*). Installs what it needs when
# missing. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

JOBS=${JOBS:-$(nproc)}
FUZZ_SECONDS=${FUZZ_SECONDS:-20}
OUT=build
passed=0 failed=0 overall=0

step() { echo; echo "==> $*"; }

# Counts one check: the command's success or failure.
check() {  # NAME COMMAND...
  local name=$1; shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1)); overall=1
  fi
}

configure_build() {  # PRESET
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$JOBS"
}

run_ctest() {  # PRESET DIR
  local log="$2/ctest.log" status=0
  ctest --preset "$1" -j"$JOBS" 2>&1 | tee "$log" || status=1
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
  [ $status -eq 0 ] || overall=1
}

# Unpacks ARCHIVE (.zip or .tar.gz) into the empty folder DIR and prints the
# folder that holds the package's bin/, include/ and lib/.
unpack() {  # ARCHIVE DIR
  local archive
  archive="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  rm -rf "$2" && mkdir -p "$2"
  (cd "$2" && cmake -E tar xf "$archive")
  dirname "$(dirname "$(find "$2" -path '*/include/mxunit' -type d | head -n 1)")"
}

# Prints the files of a package, indented.
list_package() {  # ARCHIVE
  case "$1" in
    *.deb) dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print "  " $6}' ;;
    *) cmake -E tar tf "$1" | grep -v '/$' | sed 's/^/  /' ;;
  esac
}

# The DLLs a Windows module imports, one a line, lower case.
imports() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'; }

# mxunit.dll and mxcfg.exe in BIN import system DLLs plus runtime DLLs that
# are shipped beside them; together they need exactly the shipped runtime
# DLLs (the names in RUNTIME-LIST), no more and no fewer. mxcfg.exe holds the
# library's code it uses itself (tools/CMakeLists.txt) and imports no
# mxunit.dll.
check_dll_imports() {  # BIN RUNTIME-LIST
  local bin=$1 system='^(kernel32|msvcrt|user32|shell32|advapi32|ole32|version|ntdll)\.dll$'
  local shipped needed="" queue=(mxunit.dll mxcfg.exe) module dll ok=0
  shipped=$(tr 'A-Z' 'a-z' <"$2" | sort -u)
  if [ -f "$bin/mxcfg.exe" ] && imports "$bin/mxcfg.exe" | grep -qx mxunit.dll; then
    echo "mxcfg.exe imports mxunit.dll besides holding the library's code"; ok=1
  fi
  while [ ${#queue[@]} -gt 0 ]; do
    module=${queue[0]} queue=("${queue[@]:1}")
    [ -f "$bin/$module" ] || { echo "$module is not in $bin"; ok=1; continue; }
    for dll in $(imports "$bin/$module"); do
      [[ $dll =~ $system || $dll == mxunit.dll ]] && continue
      if ! grep -qx "$dll" <<<"$shipped"; then echo "$module imports $dll, which is not shipped"; ok=1; continue; fi
      grep -qx "$dll" <<<"$needed" || { needed=$(printf '%s\n%s' "$needed" "$dll"); queue+=("$dll"); }
    done
  done
  needed=$(grep -v '^$' <<<"$needed" | sort -u)
  echo "mxunit.dll imports: $(imports "$bin/mxunit.dll" | tr '\n' ' ')"
  echo "mxcfg.exe imports: $(imports "$bin/mxcfg.exe" | tr '\n' ' ')"
  echo "runtime DLLs needed: $(tr '\n' ' ' <<<"$needed")"
  [ "$needed" = "$shipped" ] || { echo "shipped runtime DLLs: $(tr '\n' ' ' <<<"$shipped")"; ok=1; }
  return $ok
}

# Every module of BIN (.dll, .exe) is stripped and names, by its
# .gnu_debuglink, a debug file beside it with the CRC-32 that the link
# records (the 4 bytes that end the link; gzip's trailer starts with the
# same CRC-32 of its input).
check_debug_links() {  # BIN
  local bin=$1 module name scratch ok=0
  scratch=$(mktemp -d)
  for module in "$bin"/*.dll "$bin"/*.exe; do
    if i686-w64-mingw32-objdump -h "$module" | grep -q ' \.debug_'; then echo "$module is not stripped"; ok=1; continue; fi
    if ! i686-w64-mingw32-objcopy --dump-section .gnu_debuglink="$scratch/link" "$module" "$scratch/module"; then
      echo "$module has no debug link"; ok=1; continue
    fi
    IFS= read -r -d '' name <"$scratch/link" || true
    if [ ! -f "$bin/$name" ]; then echo "$(basename "$module"): no $name beside it"; ok=1; continue; fi
    if [ "$(tail -c 4 "$scratch/link" | od -An -tx4)" != "$(gzip -c "$bin/$name" | tail -c 8 | head -c 4 | od -An -tx4)" ]; then
      echo "$(basename "$module"): $name is the debug file of another build"; ok=1; continue
    fi
    echo "$(basename "$module"): $(stat -c %s "$module") bytes; $name: $(stat -c %s "$bin/$name") bytes"
  done
  rm -rf "$scratch"
  return $ok
}

step "installing what the tests need"
mxunit_require build format package wine display fuzz msvc

step "formatting (clang-format-14, the project's .clang-format)"
check "format check" scripts/format.sh --check

step "native build (g++, -Wall -Wextra -Werror)"
configure_build native
run_ctest native "$OUT/native"
check "link check of the native build" scripts/link-check.sh "$OUT/native"
check "ABI of the native build" scripts/abi.sh check "$OUT/native"

step "install, then build and run a consumer project against the package"
rm -rf "$OUT/prefix"
cmake --install "$OUT/native" --prefix "$PWD/$OUT/prefix" >/dev/null
check "consumer of the installed package" scripts/consumer-check.sh "$OUT/prefix" "$OUT/consumer"

step "release packages (.tar.gz, Debian): unpacked, then a consumer built against them"
rm -rf "$OUT/native/packages"
cpack --preset native >/dev/null
for package in "$OUT"/native/packages/*.tar.gz "$OUT"/native/packages/*.deb; do
  echo "$(basename "$package"):"
  list_package "$package"
done
for package in "$OUT"/native/packages/*.tar.gz; do
  root=$(unpack "$package" "$OUT/unpacked/$(basename "$package")")
  check "consumer of $(basename "$package")" scripts/consumer-check.sh "$root" "$OUT/consumer-$(basename "$package")"
done
# The library and its development package, unpacked together.
debs="$OUT/unpacked/debian"
rm -rf "$debs" && mkdir -p "$debs"
for package in "$OUT"/native/packages/libmxunit0_*.deb "$OUT"/native/packages/libmxunit-dev_*.deb; do
  dpkg-deb -x "$package" "$debs"
done
check "consumer of libmxunit0 and libmxunit-dev" scripts/consumer-check.sh "$debs/usr" "$OUT/consumer-debian"

step "lintian on the Debian packages (no error, no warning)"
check "lintian" lintian --fail-on error,warning --display-info "$OUT"/native/packages/*.deb

step "Debian packages installed, used and purged in a fresh Debian root"
started=$(date +%s)
status=0
scripts/debian-install-check.sh "$OUT/native/packages" "$OUT/debian-root" || status=$?
if [ $status -eq 77 ]; then
  echo "SKIPPED: the fresh Debian root (needs root)"
else
  check "Debian packages in a fresh root" test $status -eq 0
fi
echo "fresh Debian root: $(($(date +%s) - started)) s"

step "AddressSanitizer + UndefinedBehaviorSanitizer"
configure_build asan
run_ctest asan "$OUT/asan"
check "ABI of the AddressSanitizer build" scripts/abi.sh check "$OUT/asan"

step "ThreadSanitizer (concurrency tests)"
configure_build tsan
run_ctest tsan "$OUT/tsan"
check "ABI of the ThreadSanitizer build" scripts/abi.sh check "$OUT/tsan"

step "Windows DLL (mingw-w64 i686) under Wine"
configure_build windows
win="$OUT/win"
file "$win/bin/mxunit.dll"
run_ctest windows "$win"
check "link check of the Windows build" scripts/link-check.sh --windows "$win"
rm -rf "$OUT/prefix-win"
cmake --install "$win" --prefix "$PWD/$OUT/prefix-win" >/dev/null
check "DLL imports of the installed package" check_dll_imports "$OUT/prefix-win/bin" "$win/mxunit-runtime-dlls.txt"
check "debug files of the installed package" check_debug_links "$OUT/prefix-win/bin"
check "consumer of the installed Windows package" \
  scripts/consumer-check.sh --windows "$win/wine-run.sh" "$OUT/prefix-win" "$OUT/consumer-win"
rm -rf "$win/packages"
cpack --preset windows >/dev/null
for package in "$win"/packages/*.zip; do
  echo "$(basename "$package"):"
  list_package "$package"
done
# Each package with its stripped modules alone; then its debug ZIP unpacked
# over it, which puts each debug file beside its module.
for package in "$win"/packages/*.zip; do
  case "$package" in *-debug.zip) continue ;; esac
  root=$(unpack "$package" "$OUT/unpacked/$(basename "$package")")
  check "DLL imports of $(basename "$package")" check_dll_imports "$root/bin" "$win/mxunit-runtime-dlls.txt"
  check "consumer of $(basename "$package")" \
    scripts/consumer-check.sh --windows "$win/wine-run.sh" "$root" "$OUT/consumer-$(basename "$package")"
  debug_zip="$(cd "$(dirname "$package")" && pwd)/$(basename "$package" .zip)-debug.zip"
  (cd "$(dirname "$root")" && cmake -E tar xf "$debug_zip")
  check "debug files of $(basename "$package")" check_debug_links "$root/bin"
done
WINEPREFIX="$(cd "$win" && pwd)/wineprefix" wineserver -k 2>/dev/null || true  # the suite's persistent server

step "fuzz targets (clang, libFuzzer): corpus replay, then ${FUZZ_SECONDS}s each"
configure_build fuzz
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

echo
echo "tests: $passed passed, $failed failed"
exit $overall
