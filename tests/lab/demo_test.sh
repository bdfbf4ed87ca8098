#!/usr/bin/env bash
# tools/demo.sh, which ./run.sh ends with, on a machine without a display: a fresh lab, the
# walk-through to the new versions, exit 0 and nothing left behind; the lab removed as well
# when the run is interrupted; and the virtual-wire walk-through for a user who is not root.
source "$(dirname "$0")/lab_lib.sh"
lab_require
readonly DEMO=$QV_REPO/tools/demo.sh

# Whether demo run PID left its lab, its emulator or its images folder behind.
expect_nothing_left() {
  local what=$1 pid=$2 ns
  for ns in "qvlab-demo-$pid-pc" "qvlab-demo-$pid-dev"; do
    [ ! -e "/run/netns/$ns" ] || fail "$what: namespace $ns left behind"
  done
  if compgen -G "$WORK/quorvel-demo.*" >/dev/null; then fail "$what: images folder left"; fi
  local sim_pid="${QV_LAB_ROOT:-/run/quorvel-lab}/demo-$pid/sim.pid"
  if [ -f "$sim_pid" ] && kill -0 "$(cat "$sim_pid")" 2>/dev/null; then
    fail "$what: veltra-sim still running"
  fi
}

# The whole run, no standard input, no display.
env -u DISPLAY TMPDIR="$WORK" "$DEMO" </dev/null >"$WORK/demo.out" 2>&1 &
pid=$!
wait "$pid"
expect_eq "demo: status" 0 "$?"
expect_eq "demo: upgrades" 2 "$(grep -cxF 'Aggiornamento riuscito !' "$WORK/demo.out")"
python3 - "$WORK/demo.out" <<'PY' || fail "demo: the walk-through (above)"
import sys
text = open(sys.argv[1]).read()
steps = text.split("\n$ quorvel-cli ")[1:]
by = {s.split("\n", 1)[0]: s for s in steps}
want = {"list": "ZK000001\nZK000002", "match ZK000001": "veltra-r100-0201.bin",
        "identity ZK000001": "Version : 0201", "identity ZK000002": "Version : 0200"}
errors = [f"step '{k}' without '{v}'" for k, v in want.items() if v not in by.get(k, "")]
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
PY
expect_nothing_left "demo" "$pid"

# Interrupted once the first upgrade runs: SIGINT to the whole process group as Ctrl-C
# sends it, or SIGTERM to the script alone as a supervisor does. The run is started with
# SIGINT at its default (a background job of a script would inherit it ignored) in a group
# of its own.
interrupted_run() {
  local signal=$1 target=$2 pid status
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' env -u DISPLAY TMPDIR="$WORK" "$DEMO" \
    </dev/null >"$WORK/stopped-$signal.out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    grep -q "Aggiornamento in corso" "$WORK/stopped-$signal.out" && break
    sleep 0.05
  done
  [ -e "/run/netns/qvlab-demo-$pid-pc" ] || fail "$signal: the lab was not up"
  if [ "$target" = group ]; then kill "-$signal" -- "-$pid"; else kill "-$signal" "$pid"; fi
  wait "$pid"
  status=$?
  [ "$status" -ne 0 ] || fail "$signal: status 0 (the run went on to the end)"
  expect_nothing_left "$signal" "$pid"
}
interrupted_run INT group
interrupted_run TERM script

# Not root: the same walk-through on the in-process wire, as nobody (when nobody can reach
# the build).
if setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$CLI"; then
  setpriv --reuid=nobody --regid=nogroup --clear-groups env -u DISPLAY HOME=/tmp TMPDIR=/tmp \
    "$DEMO" </dev/null >"$WORK/nobody.out" 2>&1
  expect_eq "not root: status" 0 "$?"
  expect_contains "not root: virtual wire" "$WORK/nobody.out" "in-process virtual wire"
  expect_eq "not root: upgrades" 2 "$(grep -cxF 'Aggiornamento riuscito !' "$WORK/nobody.out")"
else
  echo "note: nobody cannot run $CLI; the not-root walk-through is not tried"
fi
lab_finish
