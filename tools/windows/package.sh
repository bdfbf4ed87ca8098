#!/usr/bin/env bash
# The Windows download: the programs of a Windows build, stripped, with a short README and
# the licence, in BUILD_DIR/quorvel-windows-VERSION.zip.
#
#   tools/windows/package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: $out is not a configured build" >&2; exit 1; }
name=quorvel-windows-$version
stage=$out/$name
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage"
for program in cli/quorvel-cli.exe sim/veltra-sim.exe app/quorvel.exe; do
  [ -f "$out/$program" ] || continue
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$out/$program"
done
[ -f "$stage/quorvel-cli.exe" ] || { echo "package.sh: quorvel-cli.exe is not built" >&2; exit 1; }
# Windows' own line ends, so that Notepad shows them.
sed "s/@VERSION@/$version/; s/\$/\r/" "$here/README-windows.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
(cd "$out" && zip -qr9 "$name.zip" "$name")
rm -rf "$stage"
echo "$out/$name.zip"
