#!/usr/bin/env bash
# The README's capability advice works as written: each "sudo ... setcap ..." line, run on a
# copy of the built opener in place of /usr/libexec/quorvel, leaves it root:quorvel 0750
# with exactly the capability it names, sets the group and the mode before the capability
# in one command that stops at the first step failing (so that no order or half-way run
# leaves a capable opener to everyone), and the programs need none. Needs root (setcap,
# and the group it may make, removed again); skips without it.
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

had_group=false
getent group quorvel >/dev/null && had_group=true
trap '$had_group || groupdel quorvel 2>/dev/null; rm -rf "$WORK"' EXIT
opener=$WORK/libexec/quorvel/quorvel-wire
chmod 0755 "$opener"
mapfile -t commands < <(sed -n 's/^[[:space:]]*\(sudo .*setcap .*\)$/\1/p' "$REPO/README.md")
[ ${#commands[@]} -gt 0 ] || fail "no 'sudo ... setcap' line in the README"
for command in "${commands[@]}"; do
  [[ $command =~ chgrp\ quorvel\ [^\;\&]*\ \&\&\ chmod\ 0750\ [^\;\&]*\ \&\&\ setcap ]] ||
    fail "'$command' does not set the group and the mode first, each step on the last's success"
  # As written, but on the copy, and as root without sudo.
  line=${command#sudo }
  line=${line//\/usr\/libexec\//$WORK/libexec/}
  # Half-way: a group step that fails leaves the copy as it was, without the capability.
  cp -p "$BUILD/wire_opener/quorvel-wire" "$WORK/half"
  mkdir -p "$WORK/failing" && printf '#!/bin/sh\nexit 1\n' >"$WORK/failing/chgrp"
  chmod +x "$WORK/failing/chgrp"
  PATH=$WORK/failing:$PATH bash -c "${line//$opener/$WORK/half}" >/dev/null 2>&1
  [ -z "$(getcap "$WORK/half")" ] || fail "'$command' with chgrp failing grants $(getcap "$WORK/half")"
  bash -c "$line" >"$WORK/out" 2>&1 || fail "'$command' fails: $(cat "$WORK/out")"
done
[ "$(stat -c '%U:%G %a' "$opener")" = "root:quorvel 750" ] ||
  fail "the README leaves the opener $(stat -c '%U:%G %a' "$opener")"
caps=$(getcap "$WORK/libexec/quorvel/quorvel-wire")
[[ $caps == *" cap_net_raw=ep" ]] || fail "the README does not grant the opener cap_net_raw alone: $caps"
if grep -qE 'setcap .*/bin/' "$REPO/README.md"; then
  fail "the README still grants a capability to a program in a bin folder"
fi
[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
