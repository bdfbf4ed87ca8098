#!/usr/bin/env bash
# usage: tools/packaging/build_deb.sh [--commit REV] OUT_DIR
# Builds the Debian packages as a build daemon would: dpkg-buildpackage -us -uc -b in a
# fresh copy of the tree under OUT_DIR/src, so that nothing of a build folder comes along.
# The copy is a clone of REV with --commit, else the tree's files as they stand (tracked
# and new, not ignored). The packages (quorvel_VERSION_ARCH.deb and its -dbgsym) and the
# build's log stay in OUT_DIR; the copy goes.
set -euo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
commit=""
if [ "${1:-}" = --commit ]; then
  commit=$2
  shift 2
fi
[ $# -eq 1 ] || { echo "usage: tools/packaging/build_deb.sh [--commit REV] OUT_DIR" >&2; exit 2; }
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/src" "$out"/quorvel*_*.deb "$out"/quorvel_*.buildinfo "$out"/quorvel_*.changes
if [ -n "$commit" ]; then
  git clone --quiet --no-hardlinks "$REPO" "$out/src"
  git -C "$out/src" checkout --quiet --detach "$commit"
else
  "$REPO/tools/packaging/copy_tree.sh" "$out/src"
fi
# Every core unless DEB_BUILD_OPTIONS says otherwise.
options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="parallel=$(nproc) $options"
status=0
(cd "$out/src" && dpkg-checkbuilddeps && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b) \
  >"$out/build.log" 2>&1 || status=$?
rm -rf "$out/src"
if [ "$status" -ne 0 ]; then
  tail -n 30 "$out/build.log" >&2
  echo "build_deb: dpkg-buildpackage failed (status $status); the log: $out/build.log" >&2
  exit 1
fi
ls "$out"/quorvel_*.deb
