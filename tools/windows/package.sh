#!/usr/bin/env bash
# The Windows download: the programs of a Windows build, stripped (the application and the
# command line: the device emulator serves devices only on Linux and stays out), with their
# message catalogues (locale\LANG\LC_MESSAGES\quorvel.mo, the build's own, which msgfmt made), a
# short README and the licence, in OUT_DIR/quorvel-windows-VERSION.zip, and the same as an installer,
# OUT_DIR/quorvel-windows-VERSION-setup.exe, when makensis is there (Debian's nsis).
#
#   tools/windows/package.sh BUILD_DIR [OUT_DIR]     (OUT_DIR is BUILD_DIR unless given)
#
# Two builds of one commit give the same bytes: every file of the download is dated
# SOURCE_DATE_EPOCH (else the commit's time), and the zip holds them in one order, in UTC,
# without the extra fields of the system it was made on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
out=$(cd "${2:-$1}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: $build is not a configured build" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
name=quorvel-windows-$version
stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe"
mkdir -p "$stage"
nsh=$(mktemp)
trap 'rm -rf "$stage" "$nsh"' EXIT
for program in cli/quorvel-cli.exe app/quorvel.exe; do
  [ -f "$build/$program" ] || continue
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$build/$program"
done
[ -f "$stage/quorvel-cli.exe" ] || { echo "package.sh: quorvel-cli.exe is not built" >&2; exit 1; }
# The programs look for their catalogues in locale beside them.
catalogues=()
for mo in "$build"/share/locale/*/LC_MESSAGES/quorvel.mo; do
  [ -f "$mo" ] || continue
  lang=$(basename "$(dirname "$(dirname "$mo")")")
  mkdir -p "$stage/locale/$lang/LC_MESSAGES"
  cp "$mo" "$stage/locale/$lang/LC_MESSAGES/quorvel.mo"
  catalogues+=("$lang")
done
[ ${#catalogues[@]} -gt 0 ] || { echo "package.sh: no catalogues in $build/share/locale" >&2; exit 1; }
# Windows' own line ends, so that Notepad shows them.
sed "s/@VERSION@/$version/g; s/\$/\r/" "$here/README-windows.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$out" && find "$name" | LC_ALL=C sort | TZ=UTC zip -qX9 -@ "$name.zip")
echo "$out/$name.zip"
if command -v makensis >/dev/null; then
  # The installer's lines for the catalogues, so that the uninstaller takes exactly those.
  {
    echo '!macro InstallCatalogues'
    for lang in "${catalogues[@]}"; do
      echo "  SetOutPath \"\$INSTDIR\\locale\\$lang\\LC_MESSAGES\""
      echo "  File \"\${STAGE}\\locale\\$lang\\LC_MESSAGES\\quorvel.mo\""
    done
    echo '  SetOutPath "$INSTDIR"'
    echo '!macroend'
    echo '!macro RemoveCatalogues'
    for lang in "${catalogues[@]}"; do
      echo "  Delete \"\$INSTDIR\\locale\\$lang\\LC_MESSAGES\\quorvel.mo\""
      echo "  RMDir \"\$INSTDIR\\locale\\$lang\\LC_MESSAGES\""
      echo "  RMDir \"\$INSTDIR\\locale\\$lang\""
    done
    echo '  RMDir "$INSTDIR\locale"'
    echo '!macroend'
  } >"$nsh"
  # The installer's version information wants the four numbers: 2.02 is 2.2.0.0.
  IFS=. read -r -a parts <<<"$version"
  fixed=$(printf '%d.%d.%d.%d' "$((10#${parts[0]:-0}))" "$((10#${parts[1]:-0}))" \
    "$((10#${parts[2]:-0}))" "$((10#${parts[3]:-0}))")
  defines=(-DVERSION="$version" -DFIXED_VERSION="$fixed" -DSTAGE="$stage"
           -DOUTFILE="$out/$name-setup.exe" -DCATALOGUES="$nsh"
           -DICON="$root/res/windows/quorvel.ico")
  [ -f "$stage/quorvel.exe" ] && defines+=(-DWITH_APP)
  # -WX: a warning (a file or page gone missing) fails the package.
  makensis -V2 -WX "${defines[@]}" "$here/quorvel.nsi" >&2
  echo "$out/$name-setup.exe"
else
  echo "package.sh: makensis is missing (Debian's nsis): no installer" >&2
fi
