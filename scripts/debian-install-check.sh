#!/usr/bin/env bash
# Installs the Debian packages as a user does, in a fresh Debian root of the
# host's release: `apt-get install ./...` of every package of PACKAGE-DIR
# (their dependencies resolved by apt), then checks what a user meets:
# ldconfig knows the library (the trigger ran), `man mxcfg`, `mxcfg
# --version` and an edit, the debug files of the -dbgsym packages found by
# build ID, and tests/consumer built against the installed libmxunit-dev
# with CMake and with pkg-config and run. Then `apt-get purge` of them all
# must leave the root's file list as it was before the install.
#
#   scripts/debian-install-check.sh PACKAGE-DIR CACHE-DIR
#
# The root is made once with debootstrap (minbase, plus the compiler, CMake,
# pkg-config and man-db, from the mirror of the host's apt sources or
# MXUNIT_DEBIAN_MIRROR) and kept in CACHE-DIR; each run works on a fresh copy
# of it. Needs root (debootstrap, chroot); exits 77 without it.
set -euo pipefail
packages=$(cd "$1" && pwd) cache=$(mkdir -p "$2" && cd "$2" && pwd)
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "debian-install-check: skipped, debootstrap and chroot need root"
  exit 77
fi

# The packages to install: the release packages of the library and the tool
# and their debug packages.
mapfile -t debs < <(cd "$packages" && ls -1 -- *.deb)
[ ${#debs[@]} -gt 0 ] || { echo "debian-install-check: no .deb in $packages" >&2; exit 1; }
names=()
for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$packages/$deb" Package)"); done
version=$(dpkg-deb -f "$packages/${debs[0]}" Version)

# ---- the cached root ---------------------------------------------------------

. /etc/os-release
suite=$VERSION_CODENAME
# The first Debian archive of the host's apt sources (deb822 or one-line
# form), unless a mirror is named.
host_mirror() {
  {
    sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n'
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
  } | grep -v -e '-security' -e '^$' | grep '/debian/\{0,1\}$' | head -n 1 || true
}
mirror=${MXUNIT_DEBIAN_MIRROR:-$(host_mirror)}
include=g++,cmake,make,pkg-config,man-db
base="$cache/$suite-minbase-$(echo "$include" | md5sum | cut -c1-8)"
if [ ! -x "$base/usr/bin/cmake" ]; then
  [ -n "$mirror" ] || { echo "debian-install-check: no Debian mirror in the apt sources; set MXUNIT_DEBIAN_MIRROR" >&2; exit 1; }
  echo "debian-install-check: bootstrapping a $suite root into $base (once; it is kept)"
  rm -rf "$base.tmp"
  if ! debootstrap --variant=minbase --include="$include" "$suite" "$base.tmp" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -n 20 "$cache/debootstrap.log" >&2
    echo "debian-install-check: debootstrap failed (log: $cache/debootstrap.log)" >&2
    exit 1
  fi
  rm -f "$base.tmp"/var/cache/apt/archives/*.deb
  mv "$base.tmp" "$base"
fi

# ---- a fresh copy of it --------------------------------------------------------

root="$cache/fresh"
rm -rf "$root"
cp -a "$base" "$root"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
fail() { echo "debian-install-check: $*" >&2; exit 1; }

mkdir -p "$root/tmp/packages"
cp "${debs[@]/#/$packages/}" "$root/tmp/packages/"
chmod 0755 "$root/tmp/packages" && chmod 0644 "$root/tmp/packages"/*
cp -r tests/consumer "$root/tmp/consumer"

# The root's files, with their type, mode and link target; what apt and dpkg
# keep of their own work (lists, caches, logs, the package database) and
# /tmp, where this check works, are left out.
file_list() {
  in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune \
    -o -printf '%y %m %p %l\n' | LC_ALL=C sort
}
file_list >"$cache/files-before.txt"

# ---- install and use ---------------------------------------------------------

in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "${debs[@]/#//tmp/packages/}" >"$cache/install.log" 2>&1 || { cat "$cache/install.log"; fail "apt-get install failed"; }
grep -E '^(Setting up|Processing triggers)' "$cache/install.log"

in_root ldconfig -p | grep -q 'libmxunit\.so\.0 ' || fail "ldconfig does not know libmxunit.so.0: the trigger did not run"
[ "$(in_root man -w mxcfg)" = /usr/share/man/man1/mxcfg.1.gz ] || fail "man finds no page mxcfg(1)"
in_root man -P cat mxcfg 2>&1 | grep -q '^COMMANDS' || fail "man mxcfg shows no COMMANDS section"
echo "man mxcfg: $(in_root man -P cat mxcfg 2>/dev/null | grep -c .) lines"
shown=$(in_root mxcfg --version | head -n 1)
[ "$shown" = "mxcfg (mxunit) $version" ] || fail "mxcfg --version printed '$shown', not 'mxcfg (mxunit) $version'"
echo "mxcfg --version: $shown"
in_root mxcfg set /tmp/edit.cfg window width 1024
[ "$(in_root mxcfg get /tmp/edit.cfg window width)" = 1024 ] || fail "mxcfg get does not read back what set wrote"

# Every installed ELF file of the packages has its debug file by build ID.
for name in "${names[@]}"; do
  for file in $(in_root dpkg -L "$name"); do
    case "$file" in /usr/lib/debug/*) continue ;; esac
    if [ -L "$root$file" ] || [ ! -f "$root$file" ] || ! head -c 4 "$root$file" | grep -q 'ELF'; then continue; fi
    id=$(in_root readelf -n "$file" | sed -n 's/^ *Build ID: //p')
    [ -f "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "$file: no debug file for build ID $id"
    echo "$file: debug file by build ID $id"
  done
done

in_root cmake -S /tmp/consumer -B /tmp/consumer-cmake >/dev/null
in_root cmake --build /tmp/consumer-cmake >/dev/null
in_root /tmp/consumer-cmake/consumer
# shellcheck disable=SC2016
in_root sh -c 'g++ /tmp/consumer/main.cpp -o /tmp/consumer-pkgconfig $(pkg-config --cflags --libs mxunit)'
in_root /tmp/consumer-pkgconfig

# ---- purge: nothing may stay -------------------------------------------------

in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${names[@]}" >"$cache/purge.log" 2>&1 ||
  { cat "$cache/purge.log"; fail "apt-get purge failed"; }
in_root ldconfig -p | grep -q libmxunit && fail "ldconfig still knows libmxunit after the purge"
file_list >"$cache/files-after.txt"
if ! diff -u "$cache/files-before.txt" "$cache/files-after.txt"; then
  fail "the purge left the root changed (above: - before the install, + after the purge)"
fi
echo "purge: the root's $(wc -l <"$cache/files-after.txt") files are those before the install"
rm -rf "$root"
