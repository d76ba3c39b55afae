#!/usr/bin/env bash
# Builds tests/consumer against an installed mxunit, once with CMake
# (find_package) and once with pkg-config, and runs both programs.
#   scripts/consumer-check.sh PREFIX BUILD-DIR
set -euo pipefail
prefix=$1 dir=$2
cd "$(dirname "$0")/.."
rm -rf "$dir" && mkdir -p "$dir"
cmake -S tests/consumer -B "$dir/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$dir/cmake" >/dev/null
"$dir/cmake/consumer"
pcdir=$(dirname "$(find "$prefix" -name mxunit.pc | head -n 1)")
export PKG_CONFIG_PATH="$pcdir"
# shellcheck disable=SC2046
g++ tests/consumer/main.cpp -o "$dir/pkgconfig-consumer" $(pkg-config --cflags --libs mxunit)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir mxunit):${LD_LIBRARY_PATH:-}" "$dir/pkgconfig-consumer"
