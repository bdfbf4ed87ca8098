#!/usr/bin/env bash
# Builds the Windows download twice from the commit checked out, in two folders of their
# own at two different times, and compares the zips and the installers byte for byte. Where
# they differ it says so: which file of the zip, at which offset, in which section of a
# program. Exit status 0 when both pairs are the same, 1 when they differ, 2 on a failed
# build.
#
#   tools/windows/reproducible.sh [--gui] [--keep]
#
#   --gui   with the window program (tools/windows/build.sh --gui)
#   --keep  leaves the two folders (their names are printed) for a closer look
# QV_WIN_JOBS compile jobs per build (2 by default). Takes one full build of the programs'
# targets twice; the window library's cache is shared.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
gui=() keep=0
for arg in "$@"; do
  case "$arg" in
    --gui) gui=(--gui) ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "reproducible.sh: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-repro.XXXXXX")
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD) || exit 2
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
targets="quorvel-cli qv_translations"
[ ${#gui[@]} -gt 0 ] && targets+=" quorvel"

# build NAME: the commit in WORK/NAME/src, built in WORK/NAME/out, its download there.
build() {
  local dir=$work/$1
  mkdir -p "$dir/src"
  git -C "$root" archive "$commit" | tar -x -C "$dir/src" || return 1
  QV_WIN_BUILD=$dir/out QV_WIN_JOBS=${QV_WIN_JOBS:-2} QV_WIN_TARGETS=$targets \
    "$dir/src/tools/windows/build.sh" "${gui[@]}" --zip --no-install >"$dir/build.log" 2>&1
}
for name in first second; do
  echo "reproducible: building $commit in $work/$name"
  build "$name" || { echo "reproducible: the $name build failed:"; tail -n 20 "$work/$name/build.log"; exit 2; }
  # The second build comes at least a second later: a time that slipped in shows.
  sleep 1
done

# where A B: the first differing byte of two files, and for programs the section holding it.
where() {
  local a=$1 b=$2 offset
  offset=$(cmp "$a" "$b" 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p')
  [ -n "$offset" ] || { echo "    sizes $(stat -c %s "$a") and $(stat -c %s "$b")"; return; }
  offset=$((offset - 1))
  local section
  section=$(x86_64-w64-mingw32-objdump -h "$a" 2>/dev/null | awk -v at="$offset" '
    $1 ~ /^[0-9]+$/ { size = strtonum("0x" $3); off = strtonum("0x" $6)
      if (at >= off && at < off + size) { print $2; exit } }')
  echo "    first at byte $offset${section:+ (section $section)}; $(cmp -l "$a" "$b" | wc -l) bytes differ"
}

status=0
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/first/out/CMakeCache.txt")
for file in "quorvel-windows-$version.zip" "quorvel-windows-$version-setup.exe"; do
  a=$work/first/out/$file b=$work/second/out/$file
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    echo "reproducible: $file was not made (makensis missing?)"
    status=1
    continue
  fi
  if cmp -s "$a" "$b"; then
    echo "reproducible: $file the same ($(sha256sum "$a" | cut -c1-16)...)"
    continue
  fi
  status=1
  echo "reproducible: $file differs"
  where "$a" "$b"
  case "$file" in
    *.zip)
      mkdir -p "$work/unzip/a" "$work/unzip/b"
      unzip -q "$a" -d "$work/unzip/a" && unzip -q "$b" -d "$work/unzip/b"
      (cd "$work/unzip/a" && find . -type f | LC_ALL=C sort) | while read -r member; do
        if ! cmp -s "$work/unzip/a/$member" "$work/unzip/b/$member"; then
          echo "  $member differs"
          where "$work/unzip/a/$member" "$work/unzip/b/$member"
        fi
      done
      if [ "$(unzip -Z -l "$a" | tail -n +2)" != "$(unzip -Z -l "$b" | tail -n +2)" ]; then
        echo "  the zips' listings (dates, order, attributes) differ"
      fi
      ;;
  esac
done
[ "$keep" = 1 ] && echo "reproducible: the builds are in $work"
exit "$status"
