#!/usr/bin/env bash
# The Debian package cpack builds from this build: the programs, the dissector where
# Wireshark loads it, the desktop entry and its icon (with the application), and the
# library dependencies worked out from the binaries.
set -uo pipefail
BUILD=${QV_BUILD_DIR:?QV_BUILD_DIR names the build folder}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cpack -G DEB -B "$WORK" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(tail -n 20 "$WORK/cpack.log")" >&2; exit 1; }
deb=$(find "$WORK" -maxdepth 1 -name 'quorvel_*.deb' | head -n1)
[ -n "$deb" ] || { echo "FAIL: no quorvel_*.deb in $(ls "$WORK")" >&2; exit 1; }
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/contents"

expected=(/usr/bin/quorvel-cli /usr/bin/veltra-sim
          /usr/lib/x86_64-linux-gnu/wireshark/plugins/veltra.lua)
if [ -x "$BUILD/app/quorvel" ]; then
  expected+=(/usr/bin/quorvel /usr/share/applications/quorvel.desktop)
fi
for path in "${expected[@]}"; do
  grep -qxF "$path" "$WORK/contents" || fail "no $path in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libpcap* ]] || fail "Depends without libpcap: $depends"

if [ -x "$BUILD/app/quorvel" ]; then
  dpkg-deb -x "$deb" "$WORK/root"
  entry=$WORK/root/usr/share/applications/quorvel.desktop
  grep -qx 'Exec=quorvel' "$entry" || fail "desktop entry does not start quorvel"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  grep -qE "^/usr/share/(icons/.*|pixmaps)/$icon\.(png|svg)$" "$WORK/contents" ||
    fail "no icon '$icon' in the package"
  [[ $depends == *libwx* ]] || fail "Depends without wxWidgets: $depends"
fi

# The programs as packaged run (stripped, their libraries named in Depends).
dpkg-deb -x "$deb" "$WORK/run" 2>/dev/null
"$WORK/run/usr/bin/quorvel-cli" --help >/dev/null || fail "packaged quorvel-cli --help"
"$WORK/run/usr/bin/veltra-sim" --help >/dev/null || fail "packaged veltra-sim --help"

[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
