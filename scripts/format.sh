#!/usr/bin/env bash
# Formats the C++ sources of the project (every .cpp and .h that git tracks
# or would track) with the pinned clang-format, Debian's clang-format-14,
# and the project's .clang-format. With --check it changes nothing: it names
# each file that is not formatted and fails when there is one.
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
readonly formatter=clang-format-14
check=0
if [ "${1:-}" = "--check" ]; then check=1; fi
command -v "$formatter" >/dev/null || { echo "$formatter is not installed (scripts/deps.sh: group format)" >&2; exit 2; }

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' file; do [ -f "$file" ] && files+=("$file"); done \
    < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print0)
fi

if [ $check -eq 0 ]; then
  "$formatter" -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files with $("$formatter" --version)"
  exit 0
fi
unformatted=0
for file in "${files[@]}"; do
  if ! "$formatter" --style=file "$file" | cmp -s - "$file"; then
    echo "not formatted: $file (scripts/format.sh formats it)"
    unformatted=$((unformatted + 1))
  fi
done
echo "format check: ${#files[@]} files, $unformatted not formatted ($("$formatter" --version))"
[ $unformatted -eq 0 ]
