#!/usr/bin/env bash
# What quorvel-cli upgrade chooses and says, across a veth pair to veltra-sim: a refused
# block's reason line and JSON; a device already on the image's version left unwritten (no
# write frame reaches it) unless --reinstall; the newest of three images taken by the walk,
# and an older FILE's refusal naming it; a list with two absent devices beside two present
# ones: those done, the absent reported, the whole run within one identity budget. Cases run
# side by side, each in its own lab.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 16384 --version 0201  # 32 blocks
mkdir -p "$WORK/three"
for v in 0105 0201 0300; do image "$WORK/three/r100-$v.bin" --size 4096 --version "$v"; done

run() {  # TAG NAME ARGS...: quorvel-cli on lab TAG, output in $WORK/NAME.{out,err,rc}
  local tag=$1 name=$2
  shift 2
  cli "$tag" "$@" </dev/null >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

json_check() {  # WHAT FILE PYTHON-EXPRESSION-ON-d
  python3 - "$2" "$3" <<'PYEOF' || fail "$1: $(cat "$2")"
import json, sys
d = json.load(open(sys.argv[1]))
sys.exit(0 if eval(sys.argv[2]) else 1)
PYEOF
}

refused_block() {
  run refuse refuse --json upgrade ZK000001 "$IMG"
  expect_eq "refuse: status" 1 "$(cat "$WORK/refuse.rc")"
  expect_contains "refuse: the failure message" "$WORK/refuse.err" \
    "Aggiornamento fallito, prego verificare"
  expect_contains "refuse: the reason" "$WORK/refuse.err" "quorvel-cli: ZK000001 failed while \
writing block 4 of 32: the device refused it with status 5; ZK000001 is half-written and must \
be upgraded again"
  json_check "refuse: JSON" "$WORK/refuse.out" \
    'd["outcome"] == "failed" and d["result"] == 5 and d["phase"] == "write" and d["block"] == 3 and d["halfWritten"] is True and "half-written" in d["error"]'
}

already_current() {
  run current current upgrade ZK000001 "$IMG"
  expect_eq "current: status" 0 "$(cat "$WORK/current.rc")"
  expect_eq "current: output" "ZK000001 already runs 0201; --reinstall writes it anyway" "$(cat "$WORK/current.out")"
  run current current-json --json upgrade ZK000001 "$IMG"
  json_check "current: JSON" "$WORK/current-json.out" \
    'd["outcome"] == "current" and d["ok"] is True and d["framesSent"] == 0'
  if grep -q " WRITE \| START " "$(lab_dir current)/sim.log"; then
    fail "current: a start or write frame reached the device"
  fi
  run current reinstall --reinstall upgrade ZK000001 "$IMG"
  expect_eq "reinstall: status" 0 "$(cat "$WORK/reinstall.rc")"
  expect_eq "reinstall: output" "Aggiornamento riuscito !
ZK000001: 0201 -> 0201" "$(cat "$WORK/reinstall.out")"
  expect_same_file "reinstall: flash" "$IMG" "$(lab_dir current)/flash.bin"
}

newest_of_three() {
  run newest older -C "$WORK/three" upgrade ZK000001 r100-0105.bin
  expect_eq "older FILE: status" 1 "$(cat "$WORK/older.rc")"
  expect_contains "older FILE: names the newer" "$WORK/older.err" \
    "the folder holds a newer image for it: r100-0300.bin (0300)"
  run newest match -C "$WORK/three" match ZK000001
  expect_eq "match: the newest" "r100-0300.bin
0201
0300" "$(cat "$WORK/match.out")"
  run newest walk -v -C "$WORK/three" upgrade ZK000001
  expect_eq "walk: status" 0 "$(cat "$WORK/walk.rc")"
  expect_contains "walk: the choice" "$WORK/walk.err" \
    "ZK000001: chose r100-0300.bin (0300), the newest of the 3 images that suit it"
  expect_contains "walk: passed over" "$WORK/walk.err" "ZK000001: passed over r100-0105.bin (0105)"
  expect_same_file "walk: flash" "$WORK/three/r100-0300.bin" "$(lab_dir newest)/flash.bin"
}

absent_beside_present() {
  local start=$SECONDS
  run absent absent upgrade ZK000001,ZK0000F1,ZK000002,ZK0000F2 "$IMG"
  local took=$((SECONDS - start))
  expect_eq "absent: status" 1 "$(cat "$WORK/absent.rc")"
  expect_contains "absent: ZK000001 done" "$WORK/absent.out" "ZK000001  0105 -> 0201  done"
  expect_contains "absent: ZK000002 done" "$WORK/absent.out" "ZK000002  0105 -> 0201  done"
  expect_contains "absent: ZK0000F1 reported" "$WORK/absent.out" \
    "ZK0000F1  -  Access Target Error!"
  local k
  for k in 1 2; do
    expect_same_file "absent: flash of device $k" "$IMG" \
      "$(printf '%s/flash.bin.0a4d710000%02x' "$(lab_dir absent)" "$k")"
  done
  # One budget is 60 tries of 990 ms; two read one after the other would cost two.
  [ "$took" -lt 80 ] || fail "absent: took $took s"
  # The present devices were written while the absent ones were still asked.
  local done_at absent_at
  done_at=$(grep -n "ZK000002  done" "$WORK/absent.err" | head -n1 | cut -d: -f1)
  absent_at=$(grep -n "ZK0000F1  Access Target Error" "$WORK/absent.err" | head -n1 | cut -d: -f1)
  [ -n "$done_at" ] && [ -n "$absent_at" ] && [ "$done_at" -lt "$absent_at" ] ||
    fail "absent: the present ones waited for the absent ($done_at, $absent_at)"
}

lab_up refuse --image-dir "$WORK" --dev 1:version=0105,refuse-write=3:0x5
lab_up current --image-dir "$WORK" --dev 1:version=0201 --sim-args --log
lab_up newest --image-dir "$WORK/three" --devices 1 --dev 1:version=0201
lab_up absent --image-dir "$WORK" --devices 2 --each version=0105
lab_spawn refuse refused_block
lab_spawn current already_current
lab_spawn newest newest_of_three
lab_spawn absent absent_beside_present
lab_wait_all
lab_finish
