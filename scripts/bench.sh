#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one, side by side with its
# peers (SimpleIni, inih, Boost, spdlog, Qt 6). Installs what it needs when missing.
#   scripts/bench.sh [benchmark-name ...]     (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
mxunit_require build bench
echo "==> building the benchmarks in build/bench (the bench preset: Release)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j"${JOBS:-$(nproc)}" >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in build/bench/bin/*_bench; do [ -x "$program" ] && names+=("$(basename "$program")"); done
fi
for name in "${names[@]}"; do
  echo "==> $name"
  "build/bench/bin/$name" --benchmark_counters_tabular=true
done
