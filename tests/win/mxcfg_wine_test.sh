#!/bin/sh
# mxcfg.exe under Wine: edits take and release their lock, a lock file left
# behind holds nothing, a live edit's lock is waited for and then refused
# with its holder named, killing that edit frees the lock at once, a device
# is refused as not a regular file, and check reports the text after a
# section line's "]".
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

# A lock file that no process holds (a power loss left it) does not block.
: >"$file.lock"
out=$(mxcfg set "$file" s k w --wait 0) || fail "a lock file left behind blocked the edit: $out"
[ -e "$file.lock" ] && fail "the edit left the lock file"

# A live edit, blocked on a full stderr pipe while it holds the lock (it
# warns about a dropped line before it saves).
printf ';cfg file created by tovrelin 2007.\r\n[s]\r\njunk\r\n  k=w\r\n[END]' >"$file"
mkfifo "$dir/pipe" || fail "fifo"
exec 3<>"$dir/pipe"
head -c 65536 /dev/zero >&3
"$run" "$exe" set "$file" s k blocked 2>&3 &
holder=$!
waited=0
while [ ! -e "$file.lock" ]; do
  sleep 0.1
  waited=$((waited + 1))
  [ $waited -gt 300 ] && fail "the blocked edit never took its lock"
done
out=$(mxcfg set "$file" s k x --wait 50; echo "exit $?")
case $out in
  *"t.cfg.lock is held by the edit of process "*" s (waited 50 ms; see --wait); the file is unchanged"*"exit 2") ;;
  *) fail "busy lock: $out" ;;
esac
[ -e "$file.lock" ] || fail "the other edit's lock file was removed"
kill -9 $holder
wait $holder 2>/dev/null
exec 3>&-
waited=0
while [ -e "$file.lock" ]; do
  sleep 0.1
  waited=$((waited + 1))
  [ $waited -gt 300 ] && fail "the killed edit's lock file stayed"
done
out=$(mxcfg set "$file" s k x --wait 0 --force) || fail "the edit after a killed one: $out"
out=$(mxcfg get "$file" s k) && [ "$out" = "x" ] || fail "get after the edit: $out"

out=$(mxcfg add "$file" s k y; mxcfg get "$file" s k --all)
[ "$out" = "$(printf 'x\ny')" ] || fail "add, then get --all: $out"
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
