#!/usr/bin/env bash
# The README's capability commands work as written: each "sudo setcap ..." line, run on
# copies of the built binaries in place of /usr/bin, leaves each program with exactly the
# capabilities it names. Needs root (setcap); skips without it.
set -uo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QV_BUILD_DIR:-$REPO/build}
[ "$(id -u)" -eq 0 ] || { echo "SKIP: setcap needs root"; exit 77; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-setcap.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir "$WORK/bin"
cp "$BUILD/cli/quorvel-cli" "$WORK/bin/"
[ -x "$BUILD/app/quorvel" ] && cp "$BUILD/app/quorvel" "$WORK/bin/"
# Capabilities need a file system that keeps them; find out before blaming the README.
touch "$WORK/probe"
setcap cap_net_raw=eip "$WORK/probe" 2>/dev/null ||
  { echo "SKIP: $WORK keeps no file capabilities"; exit 77; }

mapfile -t commands < <(sed -n 's/^[[:space:]]*\(sudo setcap .*\)$/\1/p' "$REPO/README.md")
[ ${#commands[@]} -gt 0 ] || fail "no 'sudo setcap' line in the README"
for command in "${commands[@]}"; do
  # As written, but on the copies, and as root without sudo.
  line=${command#sudo }
  line=${line//\/usr\/bin\//$WORK/bin/}
  read -r -a words <<<"$line"
  # A build without the application has no quorvel to try the command on.
  [ -e "${words[-1]}" ] || { echo "note: not built here: ${words[-1]##*/}"; continue; }
  "${words[@]}" >"$WORK/out" 2>&1 || fail "'$command' fails: $(cat "$WORK/out")"
done
for program in "$WORK"/bin/*; do
  getcap "$program" | grep -q "cap_net_admin,cap_net_raw=eip" ||
    fail "no README command grants $(basename "$program") its capabilities"
done
[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
