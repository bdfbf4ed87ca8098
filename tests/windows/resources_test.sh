#!/usr/bin/env bash
# Each Windows program carries its resources: the icon (and its group), the version
# information with the project's version, and the manifest asking for the common controls 6,
# per-monitor DPI awareness, long paths and the UTF-8 code page.
set -uo pipefail
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
readonly OBJDUMP=x86_64-w64-mingw32-objdump
command -v "$OBJDUMP" >/dev/null || { echo "SKIP: no $OBJDUMP"; exit 77; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$QV_WIN_BUILD/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: no version in $QV_WIN_BUILD/CMakeCache.txt" >&2; exit 1; }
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
  grep -qx "$version" <<<"$wide" || fail "$exe: the version information does not give $version"
  grep -qx "$(basename "$exe")" <<<"$wide" || fail "$exe: the version information does not name it"
  narrow=$(strings "$path")
  for want in Microsoft.Windows.Common-Controls PerMonitorV2 '<activeCodePage' '<longPathAware'; do
    grep -q -- "$want" <<<"$narrow" || fail "$exe: the manifest lacks $want"
  done
done
[ "$FAILURES" -eq 0 ] || { echo "$FAILURES check(s) failed" >&2; exit 1; }
echo PASS
