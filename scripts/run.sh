#!/usr/bin/env bash
# The library's main job, shown end to end: builds mxunit and runs its
# example program. Installs what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
mxunit_require build
OUT=${MXUNIT_BUILD_ROOT:-build}
echo "==> building mxunit and its examples in $OUT/native"
cmake -S . -B "$OUT/native" -G Ninja -Wno-dev >/dev/null
cmake --build "$OUT/native" -j"$(nproc)" --target list_example >/dev/null
echo "==> list_example"
"$OUT/native/bin/list_example"
