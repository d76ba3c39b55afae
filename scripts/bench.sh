#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one, side by side with its
# peers (SimpleIni, inih, Boost, spdlog, Qt 6). Installs what it needs when missing.
#   scripts/bench.sh [benchmark-name ...]     (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
mxunit_require build bench
OUT=${MXUNIT_BUILD_ROOT:-build}
echo "==> building the benchmarks in $OUT/bench (Release)"
cmake -S . -B "$OUT/bench" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DMXUNIT_BUILD_BENCHMARKS=ON \
  -DMXUNIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$OUT/bench" -j"$(nproc)" >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in "$OUT"/bench/bin/*_bench; do [ -x "$program" ] && names+=("$(basename "$program")"); done
fi
for name in "${names[@]}"; do
  echo "==> $name"
  "$OUT/bench/bin/$name" --benchmark_counters_tabular=true
done
