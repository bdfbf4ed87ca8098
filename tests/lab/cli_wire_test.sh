#!/usr/bin/env bash
# quorvel-cli against veltra-sim across a veth pair: the device search, the identity read
# and a 64 KiB upgrade on a clean wire; a refused block and silent devices; the same on a
# wire that loses 5 % of the frames each way; a list that nobody answers. Cases run side by
# side, each in its own lab.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201
readonly SUCCESS="Aggiornamento riuscito !"
readonly FAILED="Aggiornamento fallito, prego verificare"

# run TAG NAME ARGS...: quorvel-cli ARGS on lab TAG, output in $WORK/NAME.{out,err,rc}.
run() {
  local tag=$1 name=$2
  shift 2
  cli "$tag" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

# A whole session: search, identity, upgrade, and the identity the device reports after.
# With loss the frames lost are made up for by time-outs, so only the time grows.
whole_session() {
  local tag=$1
  run "$tag" "$tag-list" list
  expect_eq "$tag: list status" 0 "$(cat "$WORK/$tag-list.rc")"
  expect_eq "$tag: list" ZK000001 "$(cat "$WORK/$tag-list.out")"
  run "$tag" "$tag-id" identity ZK000001
  expect_eq "$tag: identity status" 0 "$(cat "$WORK/$tag-id.rc")"
  expect_contains "$tag: identity" "$WORK/$tag-id.out" "Version : 0105"
  run "$tag" "$tag-up" upgrade ZK000001 "$IMG"
  expect_eq "$tag: upgrade status" 0 "$(cat "$WORK/$tag-up.rc")"
  expect_eq "$tag: final message" "$SUCCESS" "$(head -n1 "$WORK/$tag-up.out")"
  expect_eq "$tag: version read back" "ZK000001: 0105 -> 0201" "$(tail -n1 "$WORK/$tag-up.out")"
  expect_same_file "$tag: flash" "$IMG" "$(lab_dir "$tag")/flash.bin"
  run "$tag" "$tag-id2" identity ZK000001
  expect_contains "$tag: identity after the upgrade" "$WORK/$tag-id2.out" "Version : 0201"
}

# An upgrade that must fail: the device's items, the message, the exit status.
failing_upgrade() {
  local tag=$1 message=$2 status=$3
  run "$tag" "$tag" upgrade ZK000001 "$IMG"
  expect_eq "$tag: status" "$status" "$(cat "$WORK/$tag.rc")"
  # Failures are reported on standard error, after the progress lines.
  expect_contains "$tag: message" "$WORK/$tag.err" "$message"
  if grep -qF "$SUCCESS" "$WORK/$tag.out" "$WORK/$tag.err"; then fail "$tag: reported success"; fi
}

# Nobody answers either search: a line says so and the status is 1, also with --json.
nobody_answers() {
  run nobody nobody list
  expect_eq "nobody: status" 1 "$(cat "$WORK/nobody.rc")"
  expect_eq "nobody: output" "" "$(cat "$WORK/nobody.out")"
  expect_contains "nobody: the line" "$WORK/nobody.err" "list: no device answered the search"
  run nobody nobody-json --json -q list
  expect_eq "nobody --json: status" 1 "$(cat "$WORK/nobody-json.rc")"
  expect_contains "nobody --json: the document" "$WORK/nobody-json.out" '"ok":false'
}

# tag | device items (after the identity of the image, running 0105) | message | status
readonly FAULTS=(
  "refused-block|refuse-write=3:0x5|$FAILED|1"
  "refused-verify|refuse-verify=7:0x9|$FAILED|1"
  "silent-in-write|silent=write|$FAILED|1"
  "silent-device|silent=identify|Access Target Error!|1"
)
readonly SESSIONS=(
  "clean|"
  "lossy-5-seed-1|loss=5%,seed=1"
  "lossy-5-seed-2|loss=5%,seed=2"
)

for row in "${SESSIONS[@]}"; do
  IFS='|' read -r tag items <<<"$row"
  lab_up "$tag" --image-dir "$WORK" --dev "1:version=0105${items:+,$items}"
done
for row in "${FAULTS[@]}"; do
  IFS='|' read -r tag items _ _ <<<"$row"
  lab_up "$tag" --image-dir "$WORK" --dev "1:version=0105,$items"
done
for row in "${SESSIONS[@]}"; do
  IFS='|' read -r tag _ <<<"$row"
  lab_spawn "$tag" whole_session "$tag"
done
for row in "${FAULTS[@]}"; do
  IFS='|' read -r tag _ message status <<<"$row"
  lab_spawn "$tag" failing_upgrade "$tag" "$message" "$status"
done
lab_up nobody --image-dir "$WORK" --dev 1:silent=identify
lab_spawn nobody nobody_answers
lab_wait_all
lab_finish
