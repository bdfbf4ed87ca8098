#!/usr/bin/env bash
# Builds a static wxMSW for the Windows cross-build from Debian's own sources (wxwidgets3.2,
# and expat, zlib and libpng, which its source has no copies of) into a folder of CACHE
# named after the packages' versions and the flags, and prints that folder. A folder that is
# complete already is used as it is: nothing is rebuilt while nothing changed. Sources come
# through apt-get source; a deb-src entry for the machine's own Debian is added when missing,
# and taken away again once the sources are here (apt's lists keep its index until the next
# apt-get update).
#
#   tools/windows/wx_prefix.sh CACHE      (about 20 minutes on two cores, once)
set -euo pipefail
cache=$1
triple=x86_64-w64-mingw32
export CC=$triple-gcc-posix CXX=$triple-g++-posix
log() { echo "wx_prefix: $*" >&2; }
die() { log "$*"; exit 1; }

srcver() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | head -n1; }
# The installed version, or the one apt would install: the key must not change when the
# package is installed later.
binver() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Version}' "$1" 2>/dev/null | sed -n 's/^ii  *//p' |
    grep . || apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p'
}
# Only what the window uses: no web view, styled or rich text, property grid, ribbon, media,
# OpenGL, HTML or help, printing, sockets and the protocols over them, and none of the
# controls that no window of ours has. Each library left out is minutes of a two-core build;
# its precompiled headers take more than half of what is left.
wx_flags="--disable-shared --enable-pch --with-msw --with-zlib=sys --with-libpng=sys --with-expat=sys
  --without-libjpeg --without-libtiff --without-liblzma --with-regex=builtin --without-opengl
  --disable-tests --disable-webview --disable-mediactrl --disable-stc --disable-richtext
  --disable-propgrid --disable-ribbon --disable-html --disable-htmlhelp --disable-help
  --disable-mshtmlhelp --disable-debugreport --disable-sockets --disable-ipc --disable-protocols
  --disable-url --disable-fs_inet --disable-webrequest --disable-sound --disable-grid
  --disable-calendar --disable-datepick --disable-timepick --disable-printarch --disable-postscript
  --disable-svg --disable-joystick --disable-richtooltip --disable-secretstore --disable-fswatcher
  --disable-dialupman --disable-mdi --disable-mdidoc --disable-splash --disable-wizarddlg
  --disable-tipdlg --disable-tipwindow --disable-treelist --disable-addremovectrl
  --disable-bannerwindow --disable-commandlinkbutton --disable-animatectrl --disable-notifmsg
  --disable-taskbaricon --disable-taskbarbutton --disable-metafile --disable-richmsgdlg
  --disable-rearrangectrl --disable-prefseditor --disable-creddlg --disable-actindicator"
key=$(printf '%s\n' "$(binver libwxgtk3.2-dev)" "$(binver libexpat1-dev)" "$(binver zlib1g-dev)" \
  "$(binver libpng-dev)" "$($CXX -dumpfullversion)" "$wx_flags" "3" | sha256sum | cut -c1-16)
prefix=$cache/wxmsw-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
log "building wxMSW into $prefix (nothing cached for these versions)"
mkdir -p "$cache"
work=$cache/work-$key
# Before the cd below: $0 may be relative.
tool=$(cd "$(dirname "$0")" && pwd)/mingw-w64.cmake
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"

# The sources of the versions installed here (main archive: security updates may not be
# served as sources).
if ! apt-get source --download-only -qq wxwidgets3.2 >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || die "no deb-src entry for apt-get source, and not root to add one"
  list=/etc/apt/sources.list.d/quorvel-windows-src.sources
  log "adding $list for the sources"
  trap 'rm -f "$list"' EXIT
  cat >"$list" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $(. /etc/os-release && echo "$VERSION_CODENAME")
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  flock /tmp/qv-apt.lock apt-get update -qq </dev/null >/dev/null || die "apt-get update failed"
fi
for p in zlib libpng1.6 expat wxwidgets3.2; do
  apt-get source -qq "$p" </dev/null >"$work/source-$p.log" 2>&1 ||
    die "apt-get source $p failed: $(tail -n3 "$work/source-$p.log")"
done
if [ -n "${list:-}" ]; then
  rm -f "$list"
  log "took $list away again"
fi
srcdir() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -n1; }
cm() {
  cmake -S "$1" -B "$1/build-win" -DCMAKE_TOOLCHAIN_FILE="$tool" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DQV_WIN_PREFIX="$prefix" \
    "${@:2}" >"$1.cmake.log" 2>&1 || die "configuring $1 failed: see $1.cmake.log"
  cmake --build "$1/build-win" -j"$(nproc)" >"$1.build.log" 2>&1 || die "building $1 failed: see $1.build.log"
  cmake --install "$1/build-win" >/dev/null || die "installing $1 failed"
}

# zlib by hand: its Windows makefile is not in Debian's source.
z=$(srcdir zlib)
mkdir -p "$prefix/include" "$prefix/lib" "$z/obj"
for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
  inftrees trees uncompr zutil; do
  "$CC" -O2 -c "$z/$f.c" -o "$z/obj/$f.o" 2>>"$z.build.log" || die "building zlib failed: see $z.build.log"
done
$triple-ar rcs "$prefix/lib/libz.a" "$z"/obj/*.o
cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"

cm "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
# wx's configure asks for -lpng.
[ -f "$prefix/lib/libpng.a" ] || cp "$prefix"/lib/libpng16*.a "$prefix/lib/libpng.a"

e=$(srcdir expat)
[ -d "$e/expat" ] && e=$e/expat
# Debian's patch compares XML_DTD with 1, which the configured header defines empty.
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$e/expat_config.h.cmake"
cm "$e" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF

w=$(srcdir wxwidgets3.2)
mkdir -p "$w/build-win"
# shellcheck disable=SC2086
(cd "$w/build-win" && ../configure --host=$triple --prefix="$prefix" $wx_flags \
  CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >"$w.configure.log" 2>&1) ||
  die "configuring wxWidgets failed: see $w.configure.log"
make -C "$w/build-win" -j"$(nproc)" >"$w.build.log" 2>&1 || die "building wxWidgets failed: see $w.build.log"
make -C "$w/build-win" install >/dev/null 2>&1 || die "installing wxWidgets failed"
touch "$prefix/.complete"
rm -rf "$work"
# Builds for versions no longer installed are of no more use.
find "$cache" -mindepth 1 -maxdepth 1 \( -name 'wxmsw-*' -o -name 'work-*' \) ! -name "wxmsw-$key" \
  -exec rm -rf {} +
log "done"
echo "$prefix"
