#!/usr/bin/env bash
# The README's capability commands work as written: each "sudo setcap ..." line, run on a
# copy of the built opener in place of /usr/libexec/quorvel, leaves it with exactly the
# capability it names, and the programs need none. Needs root (setcap); skips without it.
set -uo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QV_BUILD_DIR:-$REPO/build}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: setcap needs root"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-setcap.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$WORK/libexec/quorvel"
cp "$BUILD/wire_opener/quorvel-wire" "$WORK/libexec/quorvel/"
# Capabilities need a file system that keeps them; find out before blaming the README.
touch "$WORK/probe"
setcap cap_net_raw=ep "$WORK/probe" 2>/dev/null ||
  { echo "SKIP: $WORK keeps no file capabilities"; exit 77; }

mapfile -t commands < <(sed -n 's/^[[:space:]]*\(sudo setcap .*\)$/\1/p' "$REPO/README.md")
[ ${#commands[@]} -gt 0 ] || fail "no 'sudo setcap' line in the README"
for command in "${commands[@]}"; do
  # As written, but on the copy, and as root without sudo.
  line=${command#sudo }
  line=${line//\/usr\/libexec\//$WORK/libexec/}
  read -r -a words <<<"$line"
  [ -e "${words[-1]}" ] || fail "'$command' names no opener the package installs"
  "${words[@]}" >"$WORK/out" 2>&1 || fail "'$command' fails: $(cat "$WORK/out")"
done
caps=$(getcap "$WORK/libexec/quorvel/quorvel-wire")
[[ $caps == *" cap_net_raw=ep" ]] || fail "the README does not grant the opener cap_net_raw alone: $caps"
if grep -qE 'setcap .*/bin/' "$REPO/README.md"; then
  fail "the README still grants a capability to a program in a bin folder"
fi
[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
