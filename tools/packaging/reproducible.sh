#!/usr/bin/env bash
# usage: tools/packaging/reproducible.sh [--commit REV] [--against DIR]
# Two builds of one source give the same bytes: the Debian packages are built twice
# (tools/packaging/build_deb.sh), in folders of different names and lengths, one after the
# other, the second under another time zone, locale and umask, and each .deb of the first
# must be byte for byte the second's. --against DIR takes the first build from DIR (a
# build_deb.sh output folder) rather than making it. Where they differ it says where:
# diffoscope's report when diffoscope is installed, else the files whose SHA-256 differ
# within the packages (contents and control) and the first differing bytes of each.
# Two that differ are kept in $TMPDIR/qv-reproducible-differ.
# Exit status 0 when identical, 1 when not, 2 on a build failure.
set -uo pipefail
readonly HERE=$(cd "$(dirname "$0")" && pwd)
args=()
first=""
while [ $# -gt 0 ]; do
  case $1 in
    --commit) args=(--commit "$2"); shift 2 ;;
    --against) first=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: tools/packaging/reproducible.sh [--commit REV] [--against DIR]" >&2; exit 2 ;;
  esac
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-reproducible.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

if [ -z "$first" ]; then
  first=$WORK/a
  "$HERE/build_deb.sh" "${args[@]}" "$first" >/dev/null || exit 2
fi
second=$WORK/second-build-in-a-longer-folder
(umask 0002 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 LANG=C.UTF-8 \
  "$HERE/build_deb.sh" "${args[@]}" "$second" >/dev/null) || exit 2

# DEB DEB: where two packages differ, file by file.
explain() {
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$1" "$2"
    return
  fi
  local side
  for side in 1 2; do
    mkdir -p "$WORK/x$side"
    dpkg-deb -R "${!side}" "$WORK/x$side"
    (cd "$WORK/x$side" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$WORK/sums$side"
    dpkg-deb -c "${!side}" >"$WORK/list$side"
  done
  diff "$WORK/list1" "$WORK/list2" | sed 's/^/  archive: /'
  diff "$WORK/sums1" "$WORK/sums2" | sed 's/^/  sha256: /'
  join -j 2 <(sort -k2 "$WORK/sums1") <(sort -k2 "$WORK/sums2") |
    awk '$2 != $3 {print $1}' | while read -r file; do
      echo "  $file: $(cmp -l "$WORK/x1/$file" "$WORK/x2/$file" | wc -l) bytes differ, the first:"
      cmp -l "$WORK/x1/$file" "$WORK/x2/$file" | head -n 5 | sed 's/^/    /'
    done
  rm -rf "$WORK/x1" "$WORK/x2"
}

status=0
for deb in "$first"/*.deb; do
  name=$(basename "$deb")
  if [ ! -f "$second/$name" ]; then
    echo "reproducible: $name only in the first build" >&2
    status=1
  elif cmp -s "$deb" "$second/$name"; then
    echo "reproducible: $name the same ($(sha256sum <"$deb" | cut -c1-16)...)"
  else
    echo "reproducible: $name differs between the two builds:" >&2
    explain "$deb" "$second/$name" >&2
    kept=${TMPDIR:-/tmp}/qv-reproducible-differ
    mkdir -p "$kept/first" "$kept/second"
    cp "$deb" "$kept/first/" && cp "$second/$name" "$kept/second/"
    echo "reproducible: both kept in $kept/first and $kept/second" >&2
    status=1
  fi
done
exit $status
