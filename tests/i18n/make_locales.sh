#!/usr/bin/env bash
# make_locales.sh DIR NAME...: compiles each locale NAME (de_DE.UTF-8) into DIR/NAME, for
# the tests to use through LOCPATH=DIR; the machine's own locales are left alone. A locale
# compiled before is kept.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
for name in "$@"; do
  [ -f "$dir/$name/LC_CTYPE" ] && continue
  tmp=$(mktemp -d "$dir/.$name.XXXXXX")
  # localedef says 1 for warnings about the source; the compiled locale is what counts.
  localedef -i "${name%%.*}" -f "${name#*.}" "$tmp/$name" || [ -f "$tmp/$name/LC_CTYPE" ]
  rm -rf "${dir:?}/$name"
  mv "$tmp/$name" "$dir/$name"
  rmdir "$tmp"
done
