#!/usr/bin/env bash
# The library's main job, shown end to end: builds mxunit and its mxcfg tool,
# then reads, edits and dumps a copy of examples/sample.cfg with it. Installs
# what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
mxunit_require build
OUT=${MXUNIT_BUILD_ROOT:-build}
echo "==> building mxunit and mxcfg in $OUT/native"
cmake -S . -B "$OUT/native" -G Ninja -Wno-dev >/dev/null
cmake --build "$OUT/native" -j"$(nproc)" --target mxcfg >/dev/null
mxcfg="$OUT/native/bin/mxcfg"
file="$OUT/sample.cfg"
cp examples/sample.cfg "$file"
echo "==> mxcfg list $file"
"$mxcfg" list "$file"
echo "==> mxcfg get $file window title"
"$mxcfg" get "$file" window title
echo "==> mxcfg set $file window width 1280; mxcfg add $file recent file C:\\Drawings\\pier.skp"
"$mxcfg" set "$file" window width 1280
"$mxcfg" add "$file" recent file 'C:\Drawings\pier.skp'
echo "==> mxcfg get --all $file recent file"
"$mxcfg" get --all "$file" recent file
echo "==> mxcfg dump $file"
"$mxcfg" dump "$file"
echo "==> mxcfg check $file"
"$mxcfg" check "$file" && echo "no findings"
