# Sourced by the scripts in this folder: installs the Debian packages a step
# needs when they are missing (apt-get, as root), saying what it does.
#
#   mxunit_require build format package wine display fuzz msvc bench

mxunit_packages() {
  case "$1" in
    build) echo "cmake ninja-build g++ make pkg-config file googletest" ;;
    format) echo "clang-format-14" ;;  # pinned: scripts/format.sh and the format check
    # dpkg-dev: dpkg-shlibdeps and dpkg-gencontrol for the Debian packages;
    # lintian checks them; debootstrap makes the root they are installed in;
    # abigail-tools: the ABI check of the shared library.
    package) echo "dpkg-dev lintian debootstrap abigail-tools" ;;
    wine) echo "g++-mingw-w64-i686 wine wine32:i386" ;;
    display) echo "xvfb imagemagick" ;;  # a headless X server and a screenshot for the tree view test
    fuzz) echo "clang libclang-rt-14-dev" ;;
    msvc) echo "clang-tools-14 lld-14 llvm-14" ;;  # clang-cl, lld-link, llvm-lib: the MSVC-style flag check
    bench) echo "libbenchmark-dev libsimpleini-dev libicu-dev libinih-dev libboost-dev libspdlog-dev qt6-base-dev" ;;
    *) echo "unknown package group: $1" >&2; return 1 ;;
  esac
}

mxunit_require() {
  local missing=() group pkg
  for group in "$@"; do
    for pkg in $(mxunit_packages "$group"); do
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "mxunit: missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
    return 1
  fi
  echo "==> installing missing packages: ${missing[*]}"
  case " ${missing[*]} " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
  esac
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
