#!/usr/bin/env bash
# Interrupting quorvel-cli during the writes of a 64 KiB upgrade across a veth pair:
# SIGINT, SIGTERM or SIGHUP once is ridden through (done, status 0, the emulator's flash
# equal to the image, the version read back); three SIGINTs within a second abandon the
# upgrade at once (status 130, before any reset, the line saying half-written); a SIGINT
# while a fleet's devices boot after their resets ends the read-backs at once and the report
# still comes. Each case runs in a lab of its own, side by side.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201

# interrupted TAG SIGNAL COUNT [TEXT [ARGS...]]: quorvel-cli ARGS (the upgrade of ZK000001)
# on lab TAG, COUNT signals once standard error holds TEXT (the writes run).
interrupted() {
  local tag=$1 signal=$2 count=$3 text=${4:-Aggiornamento in corso}
  shift 4 2>/dev/null || shift $#
  [ $# -gt 0 ] || set -- upgrade ZK000001 "$IMG"
  signal_when "$tag" "$text" "$signal" "$count" "$@"
}

ridden_through() {
  local tag=$1 signal=$2
  interrupted "$tag" "$signal" 1
  expect_eq "$tag: status" 0 "$(cat "$WORK/$tag.rc")"
  expect_contains "$tag: the held request's line" "$WORK/$tag.err" "the upgrade goes on"
  expect_eq "$tag: output" "Aggiornamento riuscito !
ZK000001: 0105 -> 0201" "$(cat "$WORK/$tag.out")"
  expect_same_file "$tag: flash" "$IMG" "$(lab_dir "$tag")/flash.bin"
}

abandoned() {
  local tag=$1
  interrupted "$tag" INT 3
  expect_eq "$tag: status" 130 "$(cat "$WORK/$tag.rc")"
  expect_contains "$tag: the last line" "$WORK/$tag.err" \
    "ZK000001 is left half-written and must be upgraded again"
  if grep -q "Reseting Target" "$WORK/$tag.err"; then fail "$tag: the reset was reached"; fi
  # The emulator writes its flash only after an accepted reset (and when it stops).
  [ -e "$(lab_dir "$tag")/flash.bin" ] && fail "$tag: a flash dump, so a reset was accepted"
}

# Both devices boot for 40 s after their resets: the read-backs would wait that long.
read_backs_ended() {
  local tag=$1 start=$SECONDS
  interrupted "$tag" INT 1 "ZK000002  done" --json --progress=lines upgrade ZK000001,ZK000002 "$IMG"
  expect_eq "$tag: status" 0 "$(cat "$WORK/$tag.rc")"
  [ $((SECONDS - start)) -lt 30 ] || fail "$tag: the read-backs were not ended ($((SECONDS - start)) s)"
  expect_contains "$tag: the warning" "$WORK/$tag.err" "the read-back was ended by a request"
  python3 - "$WORK/$tag.out" <<'PYEOF' || fail "$tag: the JSON document (above)"
import json, sys
doc = json.load(open(sys.argv[1]))
bad = [d for d in doc["devices"] if d["outcome"] != "done" or d["versionAfter"] is not None
       or d["confirmed"] is not False]
if len(doc["devices"]) != 2 or bad:
    print(f"  {doc}")
    sys.exit(1)
PYEOF
}

for tag in int term hup three; do
  lab_up "$tag" --image-dir "$WORK" --dev 1:version=0105
done
lab_up readback --image-dir "$WORK" --devices 2 --each version=0105,boot=40
lab_spawn int ridden_through int INT
lab_spawn term ridden_through term TERM
lab_spawn hup ridden_through hup HUP
lab_spawn three abandoned three
lab_spawn readback read_backs_ended readback
lab_wait_all
lab_finish
