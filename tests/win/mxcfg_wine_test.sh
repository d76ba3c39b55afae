#!/bin/sh
# mxcfg.exe under Wine: edits take and remove their lock file, a busy lock
# is waited for and then refused without touching the other edit's lock, a
# device is refused as not a regular file, and check reports the text after
# a section line's "]".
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
printf ';cfg file created by tovrelin 2007.\r\n[protocol]   ; Protocol configuration\r\n  version=6\r\n[END]' \
  >"$dir/c.cfg"
out=$(mxcfg check "$dir/c.cfg"; echo "exit $?")
case $out in
  *'c.cfg:2: text after "]" is ignored, and a save drops it'*"exit 2") ;;
  *) fail "check of a section line with a comment after it: $out" ;;
esac
echo "passed"
