#!/usr/bin/env bash
# quorvel-cli.exe --demo gives what the Linux build gives: the long device list and a whole
# upgrade, each from a fresh demonstration folder, on standard output and in the exit status.
source "$(dirname "$0")/wine_lib.sh"
readonly LINUX_CLI=$QV_LINUX_BUILD/cli/quorvel-cli
[ -x "$LINUX_CLI" ] || { echo "FAIL: no Linux build to compare with: $LINUX_CLI" >&2; exit 1; }

# run SYSTEM NAME ARGS...: the demonstration in a folder of its own; output in $WORK/NAME.*
run() {
  local system=$1 name=$2
  shift 2
  local dir=$WORK/$name.dir status=0
  mkdir -p "$dir"
  if [ "$system" = linux ]; then
    "$LINUX_CLI" --demo -C "$dir" "$@" </dev/null >"$WORK/$name.out" 2>"$WORK/$name.err" || status=$?
  else
    ERR=$WORK/$name.err wine_cli --demo -C "$dir" "$@" >"$WORK/$name.out" || status=$?
  fi
  echo "$status" >"$WORK/$name.status"
}

# Both systems side by side: each run waits out the demonstration's device search.
for case in "list --long" "upgrade ZK000001"; do
  tag=${case// /_}
  run linux "linux-$tag" $case &
  run windows "windows-$tag" $case &
done
wait

for case in "list --long" "upgrade ZK000001"; do
  tag=${case// /_}
  expect_eq "$case: exit status" "$(cat "$WORK/linux-$tag.status")" "$(cat "$WORK/windows-$tag.status")"
  if ! diff -u "$WORK/linux-$tag.out" "$WORK/windows-$tag.out" >"$WORK/diff"; then
    fail "$case: the output differs from Linux's: $(cat "$WORK/diff")"
  fi
  [ -s "$WORK/windows-$tag.out" ] || fail "$case: no output (standard error: $(cat "$WORK/windows-$tag.err"))"
  # The last line of standard error is the outcome's, and the same on both.
  expect_eq "$case: last line on standard error" "$(tail -n1 "$WORK/linux-$tag.err" | sed 's/.*\r//')" \
    "$(tail -n1 "$WORK/windows-$tag.err" | sed 's/.*\r//')"
done
expect_in "upgrade: the outcome" "Aggiornamento riuscito !" "$(cat "$WORK/windows-upgrade_ZK000001.out")"
finish
