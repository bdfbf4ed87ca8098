#!/usr/bin/env bash
# Each Windows program carries its resources: the icon (and its group) in every size from 16
# to 256 px, the version information with the project's version as the four numbers Windows
# shows and the About box's company and copyright, and the manifest asking for the common
# controls 6, per-monitor DPI awareness, long paths and the UTF-8 code page.
set -uo pipefail
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
readonly OBJDUMP=x86_64-w64-mingw32-objdump
command -v "$OBJDUMP" >/dev/null || { echo "SKIP: no $OBJDUMP"; exit 77; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$QV_WIN_BUILD/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: no version in $QV_WIN_BUILD/CMakeCache.txt" >&2; exit 1; }
# 2.02 is 2.2.0.0: the fixed version's four numbers, in the strings too.
IFS=. read -r -a parts <<<"$version"
fixed=$(printf '%d.%d.%d.%d' "$((10#${parts[0]:-0}))" "$((10#${parts[1]:-0}))" \
  "$((10#${parts[2]:-0}))" "$((10#${parts[3]:-0}))")
# The icon's entries: a count at byte 4, then 16 bytes each, the width first (0 for 256).
ico=$(dirname "$0")/../../res/windows/quorvel.ico
count=$(od -An -tu2 -j4 -N2 "$ico" | tr -d ' ')
sizes=
for ((i = 0; i < count; i++)); do
  w=$(od -An -tu1 -j$((6 + 16 * i)) -N1 "$ico" | tr -d ' ')
  sizes+="$([ "$w" = 0 ] && echo 256 || echo "$w") "
done
for want in 16 24 32 48 64 128 256; do
  grep -qw "$want" <<<"$sizes" || fail "the icon has no ${want} px picture (it has: $sizes)"
done
for exe in cli/quorvel-cli.exe sim/veltra-sim.exe app/quorvel.exe; do
  path=$QV_WIN_BUILD/$exe
  if [ ! -f "$path" ]; then
    [ "$exe" = app/quorvel.exe ] && continue  # a build without the window program
    fail "$exe is not built"
    continue
  fi
  # The resource types at the top of the tree: 3 icon, 14 icon group, 16 version, 24 manifest.
  types=$("$OBJDUMP" -p "$path" | sed -n '/The .rsrc Resource Directory/,/^$/p' |
    sed -n 's/^[0-9a-f]*   Entry: ID: 0x0000\([0-9a-f][0-9a-f]\).*/\1/p' | tr '\n' ' ')
  [ "$types" = "03 0e 10 18 " ] || fail "$exe: resource types [$types], want icon, group, version, manifest"
  wide=$(strings -el "$path")
  grep -qx "$fixed" <<<"$wide" || fail "$exe: the version information does not give $fixed"
  grep -qx "$version" <<<"$wide" && fail "$exe: the version information gives $version beside $fixed"
  grep -qx "Copyright (C) 2000 Veltra" <<<"$wide" || fail "$exe: no LegalCopyright as the About box's"
  grep -qx "Veltra" <<<"$wide" || fail "$exe: no CompanyName as the About box's"
  grep -qx "$(basename "$exe")" <<<"$wide" || fail "$exe: the version information does not name it"
  narrow=$(strings "$path")
  for want in Microsoft.Windows.Common-Controls PerMonitorV2 '<activeCodePage' '<longPathAware'; do
    grep -q -- "$want" <<<"$narrow" || fail "$exe: the manifest lacks $want"
  done
done
[ "$FAILURES" -eq 0 ] || { echo "$FAILURES check(s) failed" >&2; exit 1; }
echo PASS
