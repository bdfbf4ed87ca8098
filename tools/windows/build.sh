#!/usr/bin/env bash
# Cross-builds the Windows programs from Linux: quorvel-cli.exe and veltra-sim.exe, and with
# --gui quorvel.exe over a static wxMSW kept in a cache folder (tools/windows/wx_prefix.sh).
# Installs the Debian packages it needs when run as root.
#
#   tools/windows/build.sh [--gui] [--test] [--zip] [--no-install] [--packages]
#
#   --test  also runs the tests through wine (the unit tests and the programs' own runs)
#   --zip   also makes the download, build-windows/quorvel-windows-VERSION.zip, and its
#           installer quorvel-windows-VERSION-setup.exe
#   --packages  only installs the packages, then stops (./test.sh makes the wxMSW cache
#           beside the Linux tests)
# The build folder is build-windows (QV_WIN_BUILD), the cache /var/cache/quorvel-windows
# (QV_WIN_CACHE); QV_WIN_JOBS compile jobs (all cores) and QV_WIN_TARGETS the targets to
# build (all). Exit status 0 only when every step asked for passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tools/windows"
out=${QV_WIN_BUILD:-$root/build-windows}
cache=${QV_WIN_CACHE:-/var/cache/quorvel-windows}
jobs=${QV_WIN_JOBS:-$(nproc)}
gui=0 test=0 zip=0 install=1 packages_only=0
for arg in "$@"; do
  case "$arg" in
    --gui) gui=1 ;;
    --test) test=1 ;;
    --zip) zip=1 ;;
    --no-install) install=0 ;;
    --packages) packages_only=1 ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build.sh: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
  esac
done
say() { echo "windows: $*"; }

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
          binutils-mingw-w64-x86-64 wine64 wine cmake libpcap-dev nlohmann-json3-dev googletest
          zip unzip nsis xvfb)
[ "$gui" = 1 ] && packages+=(dpkg-dev xvfb xauth xdotool imagemagick x11-utils openbox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$install" = 0 ] || [ "$(id -u)" -ne 0 ]; then
    echo "build.sh: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi
[ "$packages_only" = 0 ] || exit 0

# Optimised as a RelWithDebInfo build, without its debug information: the download is
# stripped, so that would only cost build time.
# The source and build folders' names mapped away: no build path in the programs.
mkdir -p "$out"
out=$(cd "$out" && pwd)
maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$out=build"
cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG $maps" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG $maps"
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQV_GUI=OFF)
if [ "$gui" = 1 ]; then
  prefix=$("$here/wx_prefix.sh" "$cache")
  cmake_args+=(-DQV_GUI=ON -DQV_WIN_PREFIX="$prefix" -DwxWidgets_CONFIG_EXECUTABLE="$prefix/bin/wx-config")
fi
# A build folder made earlier keeps the generator it was made with.
[ -f "$out/CMakeCache.txt" ] || ! command -v ninja >/dev/null || cmake_args+=(-GNinja)
say "building in $out"
cmake -S "$root" -B "$out" "${cmake_args[@]}" >/dev/null
targets=()
for t in ${QV_WIN_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$out" -j"$jobs" "${targets[@]}"

if [ "$test" = 1 ]; then
  "$here/run_tests.sh" "$out"
fi
if [ "$zip" = 1 ]; then
  "$here/package.sh" "$out"
fi
say "done"
