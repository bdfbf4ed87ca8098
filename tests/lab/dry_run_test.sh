#!/usr/bin/env bash
# upgrade --dry-run over three devices across a veth pair: one that runs the image's
# version, one that an image upgrades, and one whose last session this PC recorded was cut
# off while it now claims the image's version. The plan reads identities only (no start or
# write frame reaches a device) and says write, current, write (half-written before); the
# real run then does exactly that.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMGS=$WORK/images
mkdir -p "$IMGS"
IMG=$IMGS/r100-0201.bin
image "$IMG" --size 4096 --version 0201

planned_then_run() {
  local tag=$1 history=$XDG_STATE_HOME/quorvel/history.jsonl
  mkdir -p "$(dirname "$history")"
  # ZK000003's last session as a killed program leaves it: a started line alone.
  printf '%s\n' '{"session":"s1","started":"2026-12-19T03:00:00+00:00","adapter":"lab0","device":"ZK000003","mac":"0a:4d:71:00:00:03","image":{"path":"x","version":"0201"},"outcome":"started"}' >"$history"
  cli "$tag" --json upgrade --all --dry-run "$IMG" >"$WORK/$tag.plan" 2>"$WORK/$tag.plan.err"
  expect_eq "$tag: the plan's status" 0 "$?"
  if grep -q " WRITE \| START " "$(lab_dir "$tag")/sim.log"; then
    fail "$tag: the plan sent a start or write frame"
  fi
  cli "$tag" --json --no-confirm upgrade --all "$IMG" >"$WORK/$tag.run" 2>"$WORK/$tag.run.err"
  expect_eq "$tag: the run's status" 0 "$?"
  python3 - "$WORK/$tag.plan" "$WORK/$tag.run" <<'PYEOF' || fail "$tag: the plan and the run (above)"
import json, sys
plan = {d["device"]: d for d in json.load(open(sys.argv[1]))["devices"]}
run = {d["device"]: d for d in json.load(open(sys.argv[2]))["devices"]}
want = {"ZK000001": ("current", "current"), "ZK000002": ("write", "done"),
        "ZK000003": ("write", "done")}
ok = set(plan) == set(want) == set(run)
for dev, (step, outcome) in want.items():
    ok = ok and plan[dev]["plan"] == step and run[dev]["outcome"] == outcome
ok = (ok and plan["ZK000002"]["outcome"] == "planned" and plan["ZK000002"]["versionBefore"] == "0105"
      and plan["ZK000003"]["halfWrittenBefore"] is True and plan["ZK000003"]["versionBefore"] == "0201"
      and plan["ZK000001"]["framesSent"] == 0)
if not ok:
    print(json.dumps(plan, indent=1))
    print(json.dumps(run, indent=1))
    sys.exit(1)
PYEOF
}

lab_up plan --image-dir "$IMGS" --devices 3 --dev 1:version=0201 --dev 2:version=0105 \
  --dev 3:version=0201
lab_spawn plan planned_then_run plan
lab_wait_all
lab_finish
