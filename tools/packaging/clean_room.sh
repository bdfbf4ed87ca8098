#!/usr/bin/env bash
# usage: tools/packaging/clean_room.sh OUT_DIR [SUITE]
# Build-Depends complete: the package built in a minimal build chroot of Debian SUITE
# (default bookworm, mmdebstrap's buildd variant) that holds nothing but what
# debian/control names (apt-get build-dep), from the tree as it stands. The packages, the
# build's log and apt's log go to OUT_DIR. Root, mmdebstrap (apt install mmdebstrap) and the
# network to Debian's archive; a few minutes, so not part of ./test.sh.
set -euo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: tools/packaging/clean_room.sh OUT_DIR [SUITE]" >&2; exit 2; }
out=$1
suite=${2:-bookworm}
command -v mmdebstrap >/dev/null || { echo "clean_room: needs mmdebstrap" >&2; exit 2; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-clean-room.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$REPO/tools/packaging/copy_tree.sh" "$WORK/src"
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)
# shellcheck disable=SC2016
mmdebstrap --variant=buildd --mode=root --format=null \
  --customize-hook='mkdir -p "$1/build"' \
  --customize-hook="copy-in $WORK/src /build" \
  --customize-hook='chroot "$1" sh -c "cd /build/src && apt-get build-dep -y -q ./ >/build/build-dep.log 2>&1 &&
    DEB_BUILD_OPTIONS=parallel='"$jobs"' dpkg-buildpackage -us -uc -b >/build/build.log 2>&1;
    echo \"status \$?\" >>/build/build.log; rm -rf /build/src"' \
  --customize-hook="copy-out /build $WORK/out" \
  "$suite" /dev/null
cp -r "$WORK/out/build/." "$out/"
tail -n 1 "$out/build.log" | grep -qx 'status 0' ||
  { tail -n 30 "$out/build.log" "$out/build-dep.log" >&2; echo "clean_room: the build failed" >&2; exit 1; }
ls "$out"/quorvel_*.deb
