#!/usr/bin/env bash
# debian/tests of this tree against the package dpkg-buildpackage made of it ($QV_DEB_DIR,
# the test package_build's), run on this machine as the README says: autopkgtest's null
# testbed, the lab test's isolation-machine waived (its labs are namespaces it removes), the
# programs' test as nobody.
# autopkgtest installs the package here; it is purged afterwards, and the group quorvel
# goes again unless it was there before. Root only, and only where quorvel is not
# installed.
set -uo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QV_BUILD_DIR:?QV_BUILD_DIR names the build folder}
DEB_DIR=${QV_DEB_DIR:-$BUILD/deb}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: the lab test needs root"; exit 77; }
command -v autopkgtest >/dev/null ||
  { echo "FAIL: autopkgtest is not installed (tools/setup.sh installs it)" >&2; exit 1; }
state=$(dpkg-query -W -f '${db:Status-Status}' quorvel 2>/dev/null)
[ "${state:-not-installed}" = not-installed ] ||
  { echo "SKIP: quorvel is installed here ($state); autopkgtest would replace it"; exit 77; }
deb=$(find "$DEB_DIR" -maxdepth 1 -name 'quorvel_*.deb' 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no quorvel_*.deb in $DEB_DIR" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-autopkgtest.XXXXXX")
had_group=false
getent group quorvel >/dev/null && had_group=true
cleanup() {
  dpkg --purge quorvel >/dev/null 2>&1
  $had_group || groupdel quorvel 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

"$REPO/tools/packaging/copy_tree.sh" "$WORK/src"
# The test that needs no root runs as nobody.
autopkgtest --user nobody --ignore-restrictions=isolation-machine --output-dir "$WORK/out" \
  "$deb" "$WORK/src" -- null >"$WORK/log" 2>&1
status=$?
# Status 0: every test passed; 2: some were skipped; anything else: a failure.
cat "$WORK/out/summary"
if [ "$status" -ne 0 ] || grep -qE ' (FAIL|SKIP)' "$WORK/out/summary"; then
  tail -n 40 "$WORK/log" >&2
  echo "FAIL: autopkgtest status $status" >&2
  exit 1
fi
[ "$(grep -c ' PASS' "$WORK/out/summary")" = 2 ] || { cat "$WORK/out/summary" >&2; exit 1; }
grep -qx 'PASS (as nobody)' "$WORK/log" || { echo "FAIL: the programs' test did not run as nobody" >&2; exit 1; }
echo PASS
