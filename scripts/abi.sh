#!/usr/bin/env bash
# The ABI of libmxunit.so, kept in abi/libmxunit.abi (abigail's abidw), and
# the check of a build against it (abidiff).
#
#   scripts/abi.sh check [BUILD-DIR]   compares the library built in BUILD-DIR
#                                      (default build/native) with the kept ABI
#   scripts/abi.sh update              builds the native preset and keeps the
#                                      ABI of its library: what a release runs
#
# The check fails on an incompatible change: a function or variable removed,
# or changed in its type, or a public type changed in its layout (members,
# offsets, sizes, bases, virtual functions). Added functions and variables are
# compatible: they pass, and are listed for the next update. Any change passes
# when the SONAME changed with it (a new major version); the kept ABI is then
# the old one, and `update` keeps the new. Types not defined in the public
# headers (include/mxunit) are left out on both sides, so a change behind a
# pointer to an internal type is no change; so are the standard library's
# instances (abi/suppressions.ini).
set -euo pipefail
cd "$(dirname "$0")/.."
kept=abi/libmxunit.abi
suppressions=abi/suppressions.ini

# The shared library built last in BUILD-DIR: the file its link libmxunit.so
# leads to (outside the package folders; an older version may lie beside it).
library() {  # BUILD-DIR
  local link
  link=$(find "$1" -path "$1/packages" -prune -o -type l -name libmxunit.so -print | head -n 1)
  [ -z "$link" ] || readlink -f "$link"
}
soname_of() { objdump -p "$1" | sed -n 's/^ *SONAME *//p'; }
# The public headers of the sources BUILD-DIR was configured from: the debug
# information names them by these paths.
headers_of() {  # BUILD-DIR
  local source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  [ -d "$source/include/mxunit" ] || { echo "abi: $1 was not configured from an mxunit source folder" >&2; exit 2; }
  echo "$source/include/mxunit"
}

case "${1:-}" in
  update)
    cmake --preset native >/dev/null
    cmake --build --preset native -j"${JOBS:-8}" --target mxunit >/dev/null
    lib=$(library build/native)
    # Hashed type ids, and source files by their names alone: the kept file
    # does not change with the checkout's folder, and the check still tells
    # the types of the public headers by their file names.
    abidw --suppressions "$suppressions" --headers-dir "$(headers_of build/native)" --drop-private-types \
      --type-id-style hash --no-corpus-path --no-comp-dir-path --short-locs "$lib" >"$kept.tmp"
    mv "$kept.tmp" "$kept"
    echo "abi: kept the ABI of $(soname_of "$lib") ($lib) in $kept; commit it with the release"
    ;;
  check)
    build=${2:-build/native}
    lib=$(library "$build")
    [ -n "$lib" ] || { echo "abi: no libmxunit.so in $build" >&2; exit 2; }
    [ -f "$kept" ] || { echo "abi: no kept ABI ($kept): run scripts/abi.sh update" >&2; exit 2; }
    kept_soname=$(sed -n "s/^<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$kept" | head -n 1)
    soname=$(soname_of "$lib")
    options=(--suppressions "$suppressions" --headers-dir2 "$(headers_of "$build")" --drop-private-types)
    if [ "$soname" != "$kept_soname" ]; then
      echo "abi: the SONAME changed ($kept_soname to $soname), so incompatible changes may come with it;"
      echo "abi: keep the ABI of $soname with scripts/abi.sh update. The changes:"
      abidiff "${options[@]}" "$kept" "$lib" || true
      exit 0
    fi
    status=0
    abidiff "${options[@]}" --no-added-syms "$kept" "$lib" >"$build/abidiff.txt" || status=$?
    # abidiff's status is a bit set: 1 an error, 2 bad usage, 4 a change,
    # 8 an incompatible change. Without the added symbols, every change left
    # counts as incompatible (abidiff marks layout changes as 4 only).
    if [ $((status & 3)) -ne 0 ]; then
      cat "$build/abidiff.txt"
      echo "abi: abidiff failed (status $status)" >&2
      exit 2
    fi
    if [ "$status" -ne 0 ]; then
      cat "$build/abidiff.txt"
      echo "abi: $lib changes the ABI of $soname incompatibly (above). Undo the change, or make it with a new" >&2
      echo "abi: major version (the SONAME follows PROJECT_VERSION's major) and scripts/abi.sh update" >&2
      exit 1
    fi
    if ! abidiff "${options[@]}" "$kept" "$lib" >"$build/abidiff.txt"; then
      cat "$build/abidiff.txt"
      echo "abi: $lib adds to the ABI of $soname (compatible); a release keeps it with scripts/abi.sh update"
    else
      echo "abi: $lib has the kept ABI of $soname"
    fi
    ;;
  *)
    echo "usage: scripts/abi.sh check [BUILD-DIR] | update" >&2
    exit 2
    ;;
esac
