#!/usr/bin/env bash
# Builds the Debian packages of mxunit from its installed components, split
# as Debian's policy for libraries asks:
#   libmxunit0         the shared library (component runtime), with its shlibs
#                      file and the ldconfig trigger
#   libmxunit-dev      the headers, the .so link, the CMake package and
#                      mxunit.pc (component development), and the README
#   mxcfg              the tool and its manual page (component tool)
#   <package>-dbgsym   the debug information of libmxunit0 and mxcfg, one file
#                      per build ID under /usr/lib/debug/.build-id
# Every package carries the DEP-5 copyright file (made from LICENSE) and the
# changelog of this folder, whose newest version must be the project's. The
# control fields come from this folder's control file through
# dpkg-gencontrol, the library dependencies from dpkg-shlibdeps.
#
#   packaging/debian/build-packages.sh STAGING OUTPUT-DIR VERSION
#
# STAGING holds one folder per component, each a file system root (usr/...),
# as CPack's External generator stages them (cmake/MxunitPackage.cmake).
# Writes the packages into OUTPUT-DIR and prints their paths, one a line.
set -euo pipefail
staging=$(cd "$1" && pwd) out=$(mkdir -p "$2" && cd "$2" && pwd) version=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

fail() { echo "build-packages.sh: $*" >&2; exit 1; }

changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/debian/changelog ends at $changelog_version, the project is at $version: add an entry for $version"
# File times no later than the changelog's date: the same sources give the
# same packages.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$here/changelog" -S Timestamp)
export SOURCE_DATE_EPOCH
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

[ -d "$staging/runtime/usr/lib/$multiarch" ] ||
  fail "the library is not installed into usr/lib/$multiarch: configure the build folder afresh"
library=$(find "$staging/runtime/usr/lib/$multiarch" -type f -name 'libmxunit.so.*' | head -n 1)
soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
libname=${soname%%.so.*} soversion=${soname##*.so.}
[ "libmxunit$soversion" = libmxunit0 ] ||
  fail "the SONAME $soname needs the package libmxunit$soversion: rename libmxunit0 in packaging/debian/control and here"

work="$out/debian-work"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$here/control" "$here/changelog" "$work/debian/"
cd "$work"

# The DEP-5 copyright file: the holder from LICENSE's copyright line, the
# license text after it as the field's continuation lines.
copyright() {
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: mxunit\nUpstream-Contact: %s\n\n' "$(sed -n 's/^Maintainer: //p' debian/control)"
  printf 'Files: *\nCopyright: %s\nLicense: Expat\n' "$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")"
  sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed '/./,$!d; s/^$/./; s/^/ /'
}

# Lays out PACKAGE from the staged COMPONENTs, with its copyright file and
# changelog.
lay_out() {  # PACKAGE COMPONENT...
  local package=$1 component
  mkdir -p "debian/$package/DEBIAN" "debian/$package/usr/share/doc/$package"
  for component in "${@:2}"; do cp -a "$staging/$component/." "debian/$package/"; done
  copyright >"debian/$package/usr/share/doc/$package/copyright"
  gzip -9n <debian/changelog >"debian/$package/usr/share/doc/$package/changelog.gz"
  : >"debian/$package.substvars"
}

# Moves the debug information of every ELF file of PACKAGE into
# PACKAGE-dbgsym (by build ID, as gdb looks it up), strips the files as
# dh_strip does and links each to its debug file. Prints the build IDs.
split_debug() {  # PACKAGE
  local package=$1 dbgsym="debian/$1-dbgsym" file id debug ids=()
  while IFS= read -r file; do
    file -b "$file" | grep -q '^ELF' || continue
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: //p')
    [ -n "$id" ] || fail "$file has no build ID"
    debug="$dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    mkdir -p "$(dirname "$debug")"
    objcopy --only-keep-debug --compress-debug-sections "$file" "$debug"
    case "$(file -b "$file")" in
      *"shared object"*) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
      *) strip --remove-section=.comment --remove-section=.note "$file" ;;
    esac
    objcopy --add-gnu-debuglink="$debug" "$file"
    ids+=("$id")
  done < <(find "debian/$package" -type f ! -path '*/DEBIAN/*' | LC_ALL=C sort)
  [ ${#ids[@]} -gt 0 ] || fail "$package has no ELF file"
  mkdir -p "$dbgsym/DEBIAN" "$dbgsym/usr/share/doc"
  ln -s "$package" "$dbgsym/usr/share/doc/$package-dbgsym"
  echo "${ids[*]}"
}

# Owner-independent permissions as dh_fixperms sets them: folders 0755,
# files 0644 (shared libraries too), programs 0755.
fix_permissions() {  # PACKAGE
  find "debian/$1" -type d -exec chmod 0755 {} +
  find "debian/$1" -type f -exec chmod 0644 {} +
  if [ -d "debian/$1/usr/bin" ]; then chmod 0755 "debian/$1"/usr/bin/*; fi
}

# The md5sums control file and the package itself; prints its path.
build() {  # PACKAGE
  local package=$1 deb="$out/${1}_${version}_${arch}.deb"
  (cd "debian/$package" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0r md5sum) >"debian/$package/DEBIAN/md5sums"
  fix_permissions "$package"
  dpkg-deb --root-owner-group -Zxz --build "debian/$package" "$deb" >/dev/null
  echo "$deb"
}

lay_out libmxunit0 runtime
lay_out libmxunit-dev development
cp "$(find "$staging/documentation" -name README.md | head -n 1)" debian/libmxunit-dev/usr/share/doc/libmxunit-dev/
lay_out mxcfg tool

library_ids=$(split_debug libmxunit0)
tool_ids=$(split_debug mxcfg)

# The library: its shlibs entry (a program built against this version needs
# at least this version) and the trigger that runs ldconfig once for all
# packages being installed or removed.
echo "$libname $soversion libmxunit0 (>= $version)" >debian/libmxunit0/DEBIAN/shlibs
echo "activate-noawait ldconfig" >debian/libmxunit0/DEBIAN/triggers
dpkg-shlibdeps -Tdebian/libmxunit0.substvars "debian/libmxunit0/usr/lib/$multiarch/$(basename "$library")"
# mxcfg's dependency on the library comes from the shlibs file above.
dpkg-shlibdeps -Tdebian/mxcfg.substvars -Sdebian/libmxunit0 debian/mxcfg/usr/bin/mxcfg

for package in libmxunit0 libmxunit-dev mxcfg; do
  dpkg-gencontrol -p"$package" -P"debian/$package" -T"debian/$package.substvars"
done
# The debug packages as dh_gencontrol makes them: the main package's fields,
# a dependency on exactly its version, Multi-Arch only where it is "same".
dbgsym_control() {  # PACKAGE BUILD-IDS
  local package=$1 multiarch_field=()
  grep -qx 'Multi-Arch: same' "debian/$package/DEBIAN/control" || multiarch_field=(-UMulti-Arch)
  dpkg-gencontrol -p"$package" -P"debian/$package-dbgsym" -T"debian/$package.substvars" \
    -DPackage="$package-dbgsym" -DDepends="$package (= $version)" -DSection=debug -DPriority=optional \
    -DAuto-Built-Package=debug-symbols -DDescription="debug symbols for $package" -DBuild-Ids="$2" \
    "${multiarch_field[@]}"
}
dbgsym_control libmxunit0 "$library_ids"
dbgsym_control mxcfg "$tool_ids"

for package in libmxunit0 libmxunit-dev mxcfg libmxunit0-dbgsym mxcfg-dbgsym; do
  build "$package"
done
