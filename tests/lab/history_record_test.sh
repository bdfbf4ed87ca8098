#!/usr/bin/env bash
# Every ending on the record, across a veth pair: three SIGINTs during the writes leave an
# "abandoned", half-written line after the session's "started" one and, with --json, the
# document on standard output before status 130; a quorvel-cli killed outright during the
# writes leaves a started line alone, so the next upgrade with an image of the version the
# device claims writes it all the same (and says why), on a history whose last line was cut
# short. Each case runs in a lab of its own, side by side.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201

# writing TAG SIGNAL COUNT ARGS...: quorvel-cli ARGS on lab TAG, COUNT signals once the
# writes run; the status in $WORK/TAG.rc.
writing() {
  local tag=$1 signal=$2 count=$3
  shift 3
  signal_when "$tag" "Aggiornamento in corso.* [1-9][0-9]? ?%" "$signal" "$count" \
    --progress=lines "$@"
}

# check_json WHAT FILE PYTHON: PYTHON (given `doc`) holds for the JSON document in FILE.
check_json() {
  python3 - "$2" "$3" <<'PYEOF' || fail "$1 (above)"
import json, sys
text = open(sys.argv[1]).read()
try:
    doc = json.loads(text) if not text.lstrip().startswith("{\"session\"") else None
except ValueError:
    doc = None
lines = [json.loads(l) for l in text.splitlines() if l.startswith("{\"session\"")]
if not eval("(" + sys.argv[2] + ")"):
    print(f"  {text[:3000]}")
    sys.exit(1)
PYEOF
}

abandoned() {
  local tag=$1
  writing "$tag" INT 3 --json upgrade ZK000001 "$IMG"
  expect_eq "$tag: status" 130 "$(cat "$WORK/$tag.rc")"
  expect_contains "$tag: the last line" "$WORK/$tag.err" "ZK000001 is left half-written"
  check_json "$tag: the document" "$WORK/$tag.out" \
    'doc["ok"] is False and doc["outcome"] == "abandoned" and doc["halfWritten"] is True'
  local history=$XDG_STATE_HOME/quorvel/history.jsonl
  check_json "$tag: the history's lines" "$history" \
    '[l["outcome"] for l in lines] == ["started", "abandoned"] and lines[0]["session"] and
     lines[0]["session"] == lines[1]["session"] and lines[1]["halfWritten"] is True and
     lines[1]["phase"] == "write"'
  cli "$tag" history >"$WORK/$tag.hist" 2>&1
  expect_eq "$tag: history's rows" 1 "$(grep -c ZK000001 "$WORK/$tag.hist")"
  expect_contains "$tag: history's outcome" "$WORK/$tag.hist" "abandoned"
  expect_contains "$tag: history's reason" "$WORK/$tag.hist" "half-written, must be upgraded again"
}

killed() {
  local tag=$1
  local history=$XDG_STATE_HOME/quorvel/history.jsonl
  writing "$tag" KILL 1 --reinstall upgrade ZK000001 "$IMG"
  expect_eq "$tag: killed" 137 "$(cat "$WORK/$tag.rc")"
  check_json "$tag: a started line alone" "$history" '[l["outcome"] for l in lines] == ["started"]'
  # A write cut short by a lost power: the next line must not join it.
  printf '{"time":"2026-12-19T03:0' >>"$history"
  cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$tag.again.out" 2>"$WORK/$tag.again.err"
  expect_eq "$tag: written again, status" 0 "$?"
  expect_contains "$tag: says why" "$WORK/$tag.again.err" \
    "ZK000001 was left half-written by the upgrade of "
  expect_contains "$tag: done" "$WORK/$tag.again.out" "Aggiornamento riuscito !"
  expect_same_file "$tag: flash" "$IMG" "$(lab_dir "$tag")/flash.bin"
  cli "$tag" history --json >"$WORK/$tag.hist.json" 2>/dev/null
  check_json "$tag: history --json" "$WORK/$tag.hist.json" \
    'doc["skipped"] == 1 and [e["outcome"] for e in doc["entries"]] == ["interrupted", "done"]
     and doc["entries"][0]["halfWritten"] is True and doc["entries"][1]["halfWrittenBefore"]'
  # Now that it is whole, its claim is trusted again.
  cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$tag.third.out" 2>/dev/null
  expect_eq "$tag: current" "ZK000001 already runs 0201; --reinstall writes it anyway" \
    "$(cat "$WORK/$tag.third.out")"
}

lab_up three --image-dir "$WORK" --dev 1:version=0105
lab_up killed --image-dir "$WORK" --dev 1:version=0201
lab_spawn three abandoned three
lab_spawn killed killed killed
lab_wait_all
lab_finish
