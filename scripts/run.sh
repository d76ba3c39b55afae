#!/usr/bin/env bash
# The library's main job, shown end to end: builds mxunit and its mxcfg tool,
# then reads, edits and dumps a copy of examples/sample.cfg with it. Installs
# what it needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
mxunit_require build
echo "==> building mxunit and mxcfg in build/native (the native preset)"
cmake --preset native >/dev/null
cmake --build --preset native -j"${JOBS:-$(nproc)}" --target mxunit mxcfg >/dev/null
mxcfg=build/native/bin/mxcfg
file=build/sample.cfg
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
