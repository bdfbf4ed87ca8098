#!/usr/bin/env bash
# One writer per device: while one quorvel-cli writes ZK000001, a second one given another
# image is refused at once (before any frame: no identity wait) with the first's pid and
# status 1, and a list naming ZK000001 and ZK000002 upgrades ZK000002 only; the first ends
# done with the flash equal to its own image.
source "$(dirname "$0")/lab_lib.sh"
lab_require

mkdir -p "$WORK/images"
FIRST="$WORK/images/r100-0201.bin"
SECOND="$WORK/images/r100-0202.bin"
image "$FIRST" --model 0 --size 16384 --version 0201
image "$SECOND" --model 0 --size 8192 --version 0202
lab_up two --image-dir "$WORK/images" --devices 2 --each version=0105

flash_of() { printf '%s/flash.bin.0a4d710000%02x' "$(lab_dir two)" "$1"; }

# The first writes slowly (64 frames at 100 ms) so that the others meet it mid-session.
cli two -C "$WORK/images" --pace-ms 100 upgrade ZK000001 "$FIRST" </dev/null \
  >"$WORK/first.out" 2>"$WORK/first.err" &
first=$!
for _ in $(seq 200); do
  grep -q "Aggiornamento in corso" "$WORK/first.err" 2>/dev/null && break
  sleep 0.05
done
expect_contains "first: writing" "$WORK/first.err" "Aggiornamento in corso"

cli two -C "$WORK/images" upgrade ZK000001 "$SECOND" </dev/null >"$WORK/second.out" \
  2>"$WORK/second.err"
expect_eq "second: status" 1 "$?"
holder=$(sed -n 's/^ZK000001 is being upgraded by another program (pid \([0-9]*\))$/\1/p' \
  "$WORK/second.err")
expect_eq "second: the refusal, and nothing before it" \
  "ZK000001 is being upgraded by another program (pid $holder)" "$(cat "$WORK/second.err")"
expect_eq "second: the pid named is the first program's" quorvel-cli \
  "$(cat "/proc/${holder:-0}/comm" 2>/dev/null)"

cli two -C "$WORK/images" --json upgrade ZK000001,ZK000002 "$SECOND" </dev/null \
  >"$WORK/fleet.out" 2>"$WORK/fleet.err"
expect_eq "fleet: status" 1 "$?"
python3 - "$WORK/fleet.out" "$holder" <<'PYEOF' || fail "fleet: the JSON document (above)"
import json, sys
doc = json.load(open(sys.argv[1]))
d = {x["device"]: x for x in doc["devices"]}
want = f"ZK000001 is being upgraded by another program (pid {sys.argv[2]})"
problems = []
if d["ZK000001"]["ok"] or d["ZK000001"]["message"] != want:
    problems.append(d["ZK000001"])
if not d["ZK000002"]["ok"] or d["ZK000002"]["outcome"] != "done":
    problems.append(d["ZK000002"])
if problems:
    print(problems)
    sys.exit(1)
PYEOF

wait "$first"
expect_eq "first: status" 0 "$?"
expect_eq "first: its report" "Aggiornamento riuscito !
ZK000001: 0105 -> 0201" "$(cat "$WORK/first.out")"
"$LAB" down --name "$(lab_name two)" >/dev/null 2>&1
expect_same_file "first: the flash holds its image" "$FIRST" "$(flash_of 1)"
expect_same_file "the listed ZK000002 was written" "$SECOND" "$(flash_of 2)"
lab_finish
