#!/usr/bin/env bash
# Measures what kills, stop signals, a full disk, a link swapped in during an
# edit and failing allocations do to saves, with the full counts (the test
# suite runs small ones). Builds the native preset, then drives mxcfg:
#   - SIGKILL inside in-place writes of 1 MB and 10 MB files with a second
#     hard link (counted as inside when the edit's journal was still there):
#     files torn after the next read;
#   - SIGTERM and SIGINT during edits, written in place and replaced: files
#     torn, files left beside them;
#   - a full disk (a small tmpfs) during in-place edits: the old document kept;
#   - root editing a file of nobody's in a sticky folder while nobody swaps a
#     link in: writes outside the named file;
#   - edits killed while they hold the lock: whether the next edit goes ahead
#     at once;
#   - the malloc-level sweep of Load, Save and SaveKey (config_alloc_tests,
#     config_journal_alloc_tests).
# Needs root (another user, a mount). Prints one line per figure.
#   scripts/save-safety.sh        KILLS=200 SIGNALS=100 SWAPS=100 LOCKS=20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
KILLS=${KILLS:-200}
SIGNALS=${SIGNALS:-100}
SWAPS=${SWAPS:-100}
LOCKS=${LOCKS:-20}
BUILD=${MXUNIT_BUILD_ROOT:-build}/native
if [ "$(id -u)" != 0 ]; then
  echo "save-safety.sh: needs root (a second user, a tmpfs mount)" >&2
  exit 2
fi
echo "==> building the native preset in $BUILD"
cmake --preset native >/dev/null
cmake --build --preset native -j"${JOBS:-8}" --target mxcfg config_alloc_tests config_journal_alloc_tests >/dev/null
MXCFG=$(pwd)/$BUILD/bin/mxcfg
WORK=$(mktemp -d "${TMPDIR:-/tmp}/save-safety-XXXXXX")
chmod 755 "$WORK"
MAIN=$BASHPID
# Only the script itself cleans up: a background job that a signal stops
# before it execs would run the EXIT trap too.
cleanup() {
  [ "$BASHPID" = "$MAIN" ] || return 0
  umount "$WORK/disk" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
# Starts mxcfg in the background (SIGINT and SIGTERM at their defaults),
# its messages and those of the job itself thrown away.
mxcfg_bg() { (exec env --default-signal=INT,TERM "$MXCFG" "$@") 2>/dev/null & }

HEADER=';cfg file created by tovrelin 2007.'
# make_file PATH BYTES VALUE: section s with k=VALUE and about BYTES bytes of
# fill keys, as many for every VALUE (so that the file an edit of k writes
# is make_file with the new value).
make_file() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, size, value = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = [';cfg file created by tovrelin 2007.', '[s]', '  k=' + value]
lines += ['  f%d=%s' % (i, 'x' * 40) for i in range(size // 50)]
with open(path, 'wb') as f:
    f.write(('\r\n'.join(lines) + '\r\n[END]').encode())
EOF
}

# A random pause of up to $1 milliseconds, waited in the shell itself (a
# sleep process alone takes about a millisecond to start).
pause_ms() {
  local until=$((${EPOCHREALTIME/./} + RANDOM % ($1 * 1000 + 1)))
  while [ "${EPOCHREALTIME/./}" -lt $until ]; do :; done
}

# Kills of edits of a hard-linked file of $1 bytes, $2 of them inside the
# write (its journal there when killed), each after a random pause of up to
# $3 ms once the journal appears.
kills_in_place() {
  local size=$1 wanted=$2 spread=$3 dir="$WORK/kill-$1"
  mkdir -p "$dir"
  local file="$dir/doc.cfg" journal="$dir/.doc.cfg.journal"
  make_file "$file" "$size" 0
  ln "$file" "$dir/link.cfg"
  local inside=0 torn=0 tries=0 value=0
  while [ $inside -lt "$wanted" ] && [ $tries -lt $((wanted * 5)) ]; do
    tries=$((tries + 1))
    cp "$file" "$dir/old"
    value=$((value + 1))
    mxcfg_bg set "$file" s k "$(printf 'v%.0s' $(seq 1 $((value % 50 + 1))))"
    local pid=$!
    while [ ! -e "$journal" ] && kill -0 $pid 2>/dev/null; do :; done
    pause_ms "$spread"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    [ -e "$journal" ] || continue
    inside=$((inside + 1))
    "$MXCFG" get "$file" s k >/dev/null 2>&1 || true
    # The edit after the kill: the old document, byte for byte.
    cmp -s "$file" "$dir/old" || torn=$((torn + 1))
  done
  echo "SIGKILL inside in-place writes, $((size / 1048576)) MB hard-linked file: $inside kills inside the write" \
       "($tries edits), torn after the next read: $torn"
}

# Stop signals $1 during $2 edits of a 1 MB file, with ($3 = linked) or
# without a second hard link: every other edit gets the signal after a
# random pause of up to $4 ms, the others as soon as their save has begun
# (the journal or the temporary file is there).
signals() {
  local signal=$1 count=$2 kind=$3 spread=$4 dir="$WORK/$1-$3"
  mkdir -p "$dir"
  local file="$dir/doc.cfg"
  make_file "$file" 1048576 0
  [ "$kind" = linked ] && ln "$file" "$dir/link.cfg"
  local torn=0 left=0 stopped=0 saving=0
  for i in $(seq 1 "$count"); do
    cp "$file" "$dir/../old-$signal-$kind"
    local value
    value=$(printf 'w%.0s' $(seq 1 $((i % 40 + 1))))
    make_file "$dir/../new-$signal-$kind" 1048576 "$value"
    # A background job of a script starts with SIGINT ignored: mxcfg gets
    # the default back (see mxcfg_bg), as from a terminal.
    mxcfg_bg set "$file" s k "$value"
    local pid=$!
    # The signal goes to mxcfg, not to the shell that starts it.
    while ! [ /proc/$pid/exe -ef "$MXCFG" ] && kill -0 $pid 2>/dev/null; do :; done
    if [ $((i % 2)) = 0 ]; then
      pause_ms "$spread"
    else
      while kill -0 $pid 2>/dev/null; do
        if [ -e "$dir/.doc.cfg.journal" ] || compgen -G "$dir/.doc.cfg.??????.tmp" >/dev/null; then
          saving=$((saving + 1))
          break
        fi
      done
    fi
    kill -s "$signal" $pid 2>/dev/null || true
    if ! wait $pid 2>/dev/null; then stopped=$((stopped + 1)); fi
    # Torn: neither old nor new, looked at before anything reads it.
    if ! cmp -s "$file" "$dir/../old-$signal-$kind" && ! cmp -s "$file" "$dir/../new-$signal-$kind"; then
      torn=$((torn + 1))
    fi
    local names
    names=$(ls -A "$dir" | tr '\n' ' ')
    if [ "$names" != "doc.cfg " ] && [ "$names" != "doc.cfg link.cfg " ]; then
      left=$((left + 1))
      echo "   left: $names" >&2
      rm -f "$dir"/.??* "$dir"/*.lock
    fi
  done
  echo "SIG$signal during $count edits ($kind, 1 MB; $saving of them while they saved, $stopped ended by it):" \
       "torn $torn, edits that left files beside the file $left"
}

full_disk() {
  local dir="$WORK/disk"
  mkdir -p "$dir"
  mount -t tmpfs -o size=8m save-safety "$dir"
  local file="$dir/doc.cfg"
  make_file "$file" 1500000 old
  ln "$file" "$dir/link.cfg"
  cp "$file" "$WORK/disk-old"
  local kept=0 tries=0
  # No room for the journal; room for the journal but not for the longer file.
  for free in 65536 $((1500000 + 65536)); do
    rm -f "$dir/filler"
    dd if=/dev/zero of="$dir/filler" bs=64k 2>/dev/null || true
    local size
    size=$(stat -c %s "$dir/filler")
    truncate -s $((size > free ? size - free : 0)) "$dir/filler"
    tries=$((tries + 1))
    local code=0
    "$MXCFG" set "$file" s k "$(head -c 120000 /dev/zero | tr '\0' n)" 2>"$WORK/disk-err" || code=$?
    if [ $code = 2 ] && cmp -s "$file" "$WORK/disk-old" && [ "$("$MXCFG" get "$file" s k)" = old ] &&
       [ "$(ls -A "$dir" | tr '\n' ' ')" = "doc.cfg filler link.cfg " ]; then
      kept=$((kept + 1))
    fi
    echo "   $(tr -d '\n' <"$WORK/disk-err")" >&2
  done
  umount "$dir"
  echo "full disk during in-place edits (tmpfs of 8 MB, 1.5 MB hard-linked file growing by 120 kB):" \
       "old document kept byte for byte in $kept of $tries"
}

symlink_swap() {
  local tries=$1 dir="$WORK/swap"
  mkdir -p "$dir/shared" "$dir/private"
  chmod 1777 "$dir/shared"
  chmod 700 "$dir/private"
  local file="$dir/shared/app.cfg" secret="$dir/private/secret.cfg"
  make_file "$secret" 2000 secret
  cp "$secret" "$WORK/secret-old"
  make_file "$file" 2000 0
  cp "$file" "$dir/decoy-template"
  chmod 644 "$dir/decoy-template"
  chown 65534:65534 "$file"
  (exec setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '
    shared=$1 secret=$2 missing=$3 decoy=$4 i=0
    while :; do
      cp "$decoy" "$shared/decoy.cfg" && mv -f "$shared/decoy.cfg" "$shared/app.cfg"
      i=$((i + 1))
      if [ $((i % 2)) = 0 ]; then ln -sf "$secret" "$shared/link.cfg"; else ln -sf "$missing" "$shared/link.cfg"; fi
      mv -f "$shared/link.cfg" "$shared/app.cfg"
    done' swap "$dir/shared" "$secret" "$dir/private/new.cfg" "$dir/decoy-template") &
  local attacker=$!
  local outside=0 refused=0
  for i in $(seq 1 "$tries"); do
    "$MXCFG" set "$file" s k "$i" 2>/dev/null || refused=$((refused + 1))
    if ! cmp -s "$secret" "$WORK/secret-old" || [ "$(ls -A "$dir/private")" != secret.cfg ]; then
      outside=$((outside + 1))
      cp "$WORK/secret-old" "$secret"
      rm -f "$dir/private/new.cfg"
    fi
  done
  kill $attacker
  wait $attacker 2>/dev/null || true
  echo "link swapped in during $tries root edits (sticky folder, file of nobody's): writes outside the named" \
       "file $outside ($refused edits refused)"
}

killed_locks() {
  local count=$1 dir="$WORK/locks"
  mkdir -p "$dir"
  local file="$dir/doc.cfg"
  make_file "$file" 10485760 0
  local slowest=0 blocked=0
  for i in $(seq 1 "$count"); do
    mxcfg_bg set "$file" s k "a$i"
    local pid=$!
    while [ ! -e "$file.lock" ] && kill -0 $pid 2>/dev/null; do :; done
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    local start end
    start=$(date +%s%N)
    "$MXCFG" set "$file" s k "b$i" --wait 0 2>/dev/null || blocked=$((blocked + 1))
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    [ $ms -gt $slowest ] && slowest=$ms
  done
  echo "edits killed while holding the lock: $count; the next edit (--wait 0) refused $blocked times," \
       "slowest $slowest ms (a whole edit of a 10 MB file)"
}

kills_in_place 1048576 "$KILLS" 10
kills_in_place 10485760 "$KILLS" 80
for signal in TERM INT; do
  signals "$signal" "$SIGNALS" linked 60
  signals "$signal" "$SIGNALS" replaced 60
done
full_disk
symlink_swap "$SWAPS"
killed_locks "$LOCKS"
echo "==> the malloc-level sweep (the allocation seam and a failing malloc, calloc and realloc)"
"$BUILD/bin/config_alloc_tests" --gtest_filter='*SaveOutOfMemory*:SaveKeyOutOfMemory*:CfgOutOfMemory.Loads*' |
  grep -E 'swept|sweeps|attempts|PASSED|FAILED'
"$BUILD/bin/config_journal_alloc_tests" | grep -E 'attempts|PASSED|FAILED'
