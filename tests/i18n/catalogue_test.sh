#!/usr/bin/env bash
# catalogue_test.sh SRC WORK VERSION: the template po/quorvel.pot is the one the sources give today
# (its date aside), and each catalogue of po/LINGUAS passes msgfmt --check with every text
# of that template translated: no fuzzy, untranslated or missing one.
set -uo pipefail
src=$1
work=$2
version=$3
mkdir -p "$work"
fail=0
cmake "-DSRC=$src" "-DOUT=$work/quorvel.pot" "-DWORK=$work" -DXGETTEXT="$(command -v xgettext)" \
  -DWXRC="$(command -v wxrc)" "-DVERSION=$version" \
  -P "$src/po/make_pot.cmake" || exit 1
undated() { grep -v '^"POT-Creation-Date:' "$1"; }
if ! diff -u <(undated "$src/po/quorvel.pot") <(undated "$work/quorvel.pot"); then
  echo "FAIL: po/quorvel.pot is out of date with the sources: make pot (cmake --build BUILD --target pot)"
  fail=1
fi
while read -r lang; do
  case $lang in '' | \#*) continue ;; esac
  po=$src/po/$lang.po
  if ! msgfmt --check -o /dev/null "$po"; then
    echo "FAIL: $lang.po does not pass msgfmt --check"
    fail=1
    continue
  fi
  # Against today's template: a text new in the sources counts as untranslated.
  msgmerge --quiet --no-fuzzy-matching -o "$work/$lang.po" "$po" "$work/quorvel.pot"
  stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$work/$lang.po" 2>&1)
  if ! [[ $stats =~ ^[0-9]+\ translated\ messages?\.$ ]]; then
    echo "FAIL: $lang.po is not complete: $stats"
    fail=1
  fi
  if grep -q '^#~' "$work/$lang.po"; then
    echo "FAIL: $lang.po holds texts the sources no longer have:"
    grep -A1 '^#~ msgid' "$work/$lang.po" | head -20
    fail=1
  fi
done < "$src/po/LINGUAS"
[ $fail = 0 ] && echo "catalogues: complete and up to date"
exit $fail
