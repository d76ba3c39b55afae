#!/usr/bin/env bash
# Checks that no program of a build holds a second copy of the library's
# code. With two copies in one process, which copy a call reaches depends on
# link order, and state kept by one copy (the slab storage, the factory
# registry) is not seen by the other. The shared library comes in two
# flavours: mxunit, and for the tests that make allocations fail
# mxunit_testing, the same objects with the allocation seam (src/seam/).
# Four rules, for every program the build links (tests, tools, benchmarks,
# fuzzers, examples) and for the released library:
#   1. it links either one flavour of the shared library or family targets
#      (src/CMakeLists.txt), never two of them;
#   2. if it loads a flavour of the shared library, it defines none of the
#      library's internal symbols (those the library's objects define and it
#      does not export);
#   3. if it does not, it exports none of the library's symbols (on Windows
#      the objects compiled for the DLL carry dllexport, which an executable
#      would follow);
#   4. the released library holds nothing of the seam.
#
#   scripts/link-check.sh [--windows] BUILD-DIR
#
# BUILD-DIR is a Ninja build folder of a preset. The programs and their link
# lines come from its build.ninja, the symbols from nm, readelf and objdump
# (the mingw-w64 ones with --windows). Prints one line per fault and a
# summary; exits non-zero on any fault.
set -euo pipefail
export LC_ALL=C  # one collation for sort and comm
tools=""
if [ "${1:-}" = "--windows" ]; then tools=i686-w64-mingw32-; shift; fi
dir=$1
[ -f "$dir/build.ninja" ] || { echo "link check: $dir/build.ninja not found" >&2; exit 2; }

if [ -z "$tools" ]; then
  shared='libmxunit\.so[.0-9]*'  # the shared library, as a program links it
  testing='libmxunit_testing\.so'
else
  shared='libmxunit\.dll\.a'     # the DLL's import library
  testing='libmxunit_testing\.dll\.a'
fi
family='src/libmxunit_[a-z]+(_static)?\.a'  # the family archives, all in src/
seam='src/libmxunit_seam_allocator\.a'     # the seam, not a family

faults=0 loading=0
programs=()

# 1. The link lines: every executable or module whose inputs name two of
# the flavours and the family archives.
while IFS=$'\t' read -r output inputs; do
  programs+=("$output")
  kinds=0
  [[ " $inputs " =~ [\ /]$shared\  ]] && kinds=$((kinds + 1))
  [[ " $inputs " =~ [\ /]$testing\  ]] && kinds=$((kinds + 1))
  [[ " $inputs " =~ \ $family\  ]] && kinds=$((kinds + 1))
  if [ $kinds -gt 1 ]; then
    echo "links two of the shared library, its testing flavour and family targets: $output"
    faults=$((faults + 1))
  fi
done < <(awk '
  # A build statement of a program: "build OUT: CXX_EXECUTABLE_LINKER__... IN | DEPS",
  # followed by its indented variables (LINK_LIBRARIES among them).
  function flush() { if (out != "") printf "%s\t%s\n", out, inputs; out = "" }
  /^build / {
    flush()
    if ($0 ~ /: CXX_(EXECUTABLE|MODULE_LIBRARY)_LINKER__/) {
      out = $2; sub(/:$/, "", out); inputs = $0
    }
    next
  }
  /^  LINK_LIBRARIES = / { if (out != "") inputs = inputs " " substr($0, 20); next }
  /^[^ ]/ { flush() }
  END { flush() }
' "$dir/build.ninja")

# 2 and 3. The symbols. The library's own symbols are those the family
# archives it is made of define (not the _static copies of Windows); inline
# functions and templates of headers do not count, since every module has
# its own copy of those by design (weak definitions in ELF objects, COMDAT
# sections ".text$<name>" in PE objects). The internal ones are those the
# library does not export. A program that loads the library takes the
# exported ones from it (on Windows through stubs of the import library
# that bear their names), and one that holds the code itself is caught by
# rule 1.
if [ -z "$tools" ]; then
  library=$dir/src/libmxunit.so
  exported() { { nm -D --defined-only --format=posix "$1" 2>/dev/null || true; } | awk '{print $1}' | sort -u; }
else
  library=$dir/bin/mxunit.dll
  # Export names drop the underscore that 32-bit Windows puts in front.
  exported() {
    { "${tools}objdump" -p "$1" 2>/dev/null || true; } | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] /_/p' |
      sort -u
  }
fi
[ -f "$library" ] || { echo "link check: $library not found" >&2; exit 2; }
internal=$(mktemp) exports=$(mktemp) own=$(mktemp)
trap 'rm -f "$internal" "$exports" "$own"' EXIT
exported "$library" >"$exports"
# The library's own symbols, each marked I (internal) or E (exported).
find "$dir/src" -maxdepth 1 -name 'libmxunit_*.a' ! -name '*_static.a' ! -name 'libmxunit_seam_*' ! -name '*.dll.a' -print0 |
  xargs -0 "${tools}nm" --defined-only --format=posix 2>/dev/null |
  awk -v exports="$exports" '
    BEGIN { while ((getline name <exports) > 0) exported[name] }
    # A COMDAT section ".text$_Z..." holds the symbol "__Z...", plus "@N" for stdcall.
    $1 ~ /^\.(text|data|rdata|bss)\$/ { name = $1; sub(/^[^$]*\$/, "", name); comdat[name]; comdat["_" name]; next }
    $2 ~ /^[TDBRS]$/ { strong[$1] }
    END {
      for (name in strong) {
        bare = name; sub(/@[0-9]+$/, "", bare)
        if (!(bare in comdat)) print (name in exported ? "E " : "I ") name
      }
    }
  ' | sort -u >"$own"
sed -n 's/^I //p' "$own" >"$internal"
sed -n 's/^E //p' "$own" >"$exports"
if [ ! -s "$internal" ] || [ ! -s "$exports" ]; then
  echo "link check: no symbols of the library found in the family archives of $dir" >&2
  exit 2
fi

# Whether the program loads a flavour of the shared library.
loads_library() {
  if [ -z "$tools" ]; then
    readelf -d "$1" 2>/dev/null | grep -E 'NEEDED.*\[libmxunit(_testing)?\.so' >/dev/null
  else
    "${tools}objdump" -p "$1" 2>/dev/null | grep -Ei 'DLL Name: mxunit(_testing)?\.dll' >/dev/null
  fi
}

# 4. The seam's symbols: its hook (MXAllocSeam...) and its wrappers.
if "${tools}nm" "$library" 2>/dev/null | grep -E ' _?(MXAllocSeam|__wrap_)' >/dev/null; then
  echo "$library holds the allocation seam"
  faults=$((faults + 1))
fi

for program in "${programs[@]}"; do
  program=$dir/$program
  [ -f "$program" ] || continue  # not built (a target outside the default build)
  if ! loads_library "$program"; then
    reexported=$(exported "$program" | comm -12 - "$exports")
    if [ -n "$reexported" ]; then
      echo "$program exports $(wc -l <<<"$reexported") of the shared library's symbols:"
      head -n 5 <<<"$reexported" | "${tools}c++filt" | sed 's/^/  /'
      faults=$((faults + 1))
    fi
    continue
  fi
  loading=$((loading + 1))
  copies=$({ "${tools}nm" --defined-only --format=posix "$program" 2>/dev/null || true; } |
    awk '$2 ~ /^[TtDdBbRrSs]$/ {print $1}' | sort -u | comm -12 - "$internal")
  if [ -n "$copies" ]; then
    echo "$program loads the shared library and defines $(wc -l <<<"$copies") of its symbols:"
    head -n 5 <<<"$copies" | "${tools}c++filt" | sed 's/^/  /'
    faults=$((faults + 1))
  fi
done

echo "link check: ${#programs[@]} programs, $loading programs loading the shared library" \
  "checked against its $(wc -l <"$internal") internal and $(wc -l <"$exports") exported symbols: $faults fault(s)"
[ $faults -eq 0 ]
