#!/bin/sh
# mxcfg.exe under Wine: edits take and remove their lock file, a busy lock
# is waited for and then refused without touching the other edit's lock, and
# a device is refused as not a regular file.
# It works in a folder of its own under the temporary folder (mktemp -d),
# removed at the end, so that runs side by side never meet.
# Usage: mxcfg_wine_test.sh WINE-RUN MXCFG.EXE
set -u
run=$1 exe=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/mxcfg-wine.XXXXXX") || { echo "FAILED: scratch folder"; exit 1; }
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
# Runs mxcfg.exe; prints its output without CRs, returns its exit code.
mxcfg() {
  "$run" "$exe" "$@" >"$dir/out" 2>&1
  code=$?
  tr -d '\r' <"$dir/out"
  return $code
}

file="$dir/t.cfg"
out=$(mxcfg set "$file" s k v) || fail "set on a missing file: $out"
[ -e "$file.lock" ] && fail "set left its lock file"

: >"$file.lock"
out=$(mxcfg set "$file" s k w --wait 50; echo "exit $?")
case $out in
  *"t.cfg.lock is held by another edit"*"exit 2") ;;
  *) fail "busy lock: $out" ;;
esac
[ -f "$file.lock" ] || fail "the other edit's lock file was removed"
rm -f "$file.lock"

out=$(mxcfg add "$file" s k w; mxcfg get "$file" s k --all)
[ "$out" = "$(printf 'v\nw')" ] || fail "add, then get --all: $out"
[ -e "$file.lock" ] && fail "add left its lock file"

out=$(mxcfg get NUL s k; echo "exit $?")
case $out in
  *"NUL: not a regular file"*"exit 2") ;;
  *) fail "a device: $out" ;;
esac
echo "passed"
