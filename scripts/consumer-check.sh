#!/usr/bin/env bash
# Builds tests/consumer against an installed mxunit (a prefix, or an unpacked
# package), once with CMake (find_package) and once with pkg-config, and runs
# both programs. With --windows the package is the Windows one: the consumer
# is built with the mingw-w64 toolchain, the DLLs of the package's bin/ are
# copied beside it, as a program ships them, and it runs through RUNNER
# (the Wine wrapper of a Windows build folder).
#   scripts/consumer-check.sh [--windows RUNNER] PREFIX BUILD-DIR
set -euo pipefail
runner=""
if [ "${1:-}" = "--windows" ]; then runner=$2; shift 2; fi
prefix=$(cd "$1" && pwd) dir=$2
cd "$(dirname "$0")/.."
rm -rf "$dir" && mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
pcdir=$(dirname "$(find "$prefix" -name mxunit.pc | head -n 1)")
if [ -z "$runner" ]; then
  cmake -S tests/consumer -B "$dir/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$dir/cmake" >/dev/null
  "$dir/cmake/consumer"
  # shellcheck disable=SC2046
  g++ tests/consumer/main.cpp -o "$dir/pkgconfig-consumer" $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs mxunit)
  LD_LIBRARY_PATH="$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir mxunit):${LD_LIBRARY_PATH:-}" \
    "$dir/pkgconfig-consumer"
else
  # A cross build finds packages inside its root path only: name the package.
  cmake -S tests/consumer -B "$dir/cmake" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-i686.cmake" \
    -Dmxunit_DIR="$prefix/lib/cmake/mxunit" >/dev/null
  cmake --build "$dir/cmake" >/dev/null
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/cmake/CMakeCache.txt")
  # shellcheck disable=SC2046
  "$cxx" tests/consumer/main.cpp -o "$dir/pkgconfig-consumer.exe" \
    $(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --cflags --libs mxunit)
  for program in "$dir/cmake/consumer.exe" "$dir/pkgconfig-consumer.exe"; do
    cp "$prefix"/bin/*.dll "$(dirname "$program")/"
    "$runner" "$program"
  done
fi
