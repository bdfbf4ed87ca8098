#!/usr/bin/env bash
# A 64 KiB upgrade across a veth pair through faults the kernel takes part in: either end's
# link down for 5 s during the writes (said when it goes, and when the carrier is back), the PC's interface deleted and made again, a device
# that loses power mid-writes (then upgraded again), and one that boots for a few seconds
# after its reset. Cases run side by side, each in its own lab.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201
readonly SUCCESS="Aggiornamento riuscito !"
readonly FAILED_FIRST="Aggiornamento fallito, prego verificare"
readonly FAILED_LAST="Aggiornamento non completato, riprovare."

# start_upgrade TAG NAME: quorvel-cli upgrade in the background; its pid in UPGRADE_PID.
start_upgrade() {
  local tag=$1 name=$2
  (
    cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$name.out" 2>"$WORK/$name.err"
    echo $? >"$WORK/$name.rc"
  ) &
  UPGRADE_PID=$!
}

# Waits until the upgrade NAME shows its write phase (the first block was acknowledged).
wait_for_writes() {
  local name=$1
  for _ in $(seq 400); do
    grep -qF "Aggiornamento in corso..." "$WORK/$name.err" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$name: the writes never began: $(head -c 500 "$WORK/$name.err")"
  return 1
}

expect_done() {  # TAG NAME
  local tag=$1 name=$2
  expect_eq "$name: status" 0 "$(cat "$WORK/$name.rc")"
  expect_eq "$name: final message" "$SUCCESS" "$(head -n1 "$WORK/$name.out")"
}

# A fault applied once the writes run, then a finished upgrade and the whole image in flash.
ridden_through() {
  local tag=$1
  shift
  start_upgrade "$tag" "$tag"
  if wait_for_writes "$tag"; then
    "$@" >"$WORK/$tag-fault.log" 2>&1 || fail "$tag: $*: $(cat "$WORK/$tag-fault.log")"
  fi
  wait "$UPGRADE_PID"
  expect_done "$tag" "$tag"
  # veltra-sim writes its dump after the accepted reset.
  expect_same_file "$tag: flash" "$IMG" "$(lab_dir "$tag")/flash.bin"
}

link_down_for_5s() {  # TAG END
  "$LAB" link --name "$(lab_name "$1")" "$2" down && sleep 5 &&
    "$LAB" link --name "$(lab_name "$1")" "$2" up
}

# A link that went down and came back was said both times, in that order.
link_said() {  # TAG
  local err=$WORK/$1.err down back
  down=$(grep -n "the link is down on lab0" "$err" | head -n1 | cut -d: -f1)
  back=$(grep -n "the link is back on lab0" "$err" | head -n1 | cut -d: -f1)
  [ -n "$down" ] || fail "$1: the link going down went unsaid: $(tail -n 5 "$err")"
  [ -n "$back" ] || fail "$1: the link coming back went unsaid: $(tail -n 5 "$err")"
  [ -z "$down" ] || [ -z "$back" ] || [ "$down" -lt "$back" ] || fail "$1: back before down"
}

link_down_said() {  # TAG END
  ridden_through "$1" link_down_for_5s "$1" "$2"
  link_said "$1"
}

power_cut() {
  local tag=$1
  cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$tag-cut.out" 2>"$WORK/$tag-cut.err"
  expect_eq "$tag: status after the cut" 1 "$?"
  expect_contains "$tag: the four-line message" "$WORK/$tag-cut.err" "$FAILED_FIRST"
  expect_contains "$tag: its last line" "$WORK/$tag-cut.err" "$FAILED_LAST"
  # The device came back with no session; a new upgrade starts one.
  cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$tag-again.out" 2>"$WORK/$tag-again.err"
  echo $? >"$WORK/$tag-again.rc"
  expect_done "$tag" "$tag-again"
  expect_same_file "$tag: flash" "$IMG" "$(lab_dir "$tag")/flash.bin"
}

booting() {
  local tag=$1
  # The version read back after the reset waits for the device to boot.
  cli "$tag" upgrade ZK000001 "$IMG" >"$WORK/$tag.out" 2>"$WORK/$tag.err"
  echo $? >"$WORK/$tag.rc"
  expect_done "$tag" "$tag"
  expect_eq "$tag: the version read back" "ZK000001: 0105 -> 0201" "$(tail -n1 "$WORK/$tag.out")"
  # Without the read-back, an identity asked at once finds the device still booting (it
  # runs the image's version already: only --reinstall writes it again).
  cli "$tag" --no-confirm --reinstall upgrade ZK000001 "$IMG" >"$WORK/$tag-2.out" 2>"$WORK/$tag-2.err"
  echo $? >"$WORK/$tag-2.rc"
  expect_done "$tag" "$tag-2"
  local before after
  before=$(date +%s%N)
  cli "$tag" identity ZK000001 >"$WORK/$tag-id.out" 2>"$WORK/$tag-id.err"
  expect_eq "$tag: identity status" 0 "$?"
  after=$(date +%s%N)
  expect_contains "$tag: the new version" "$WORK/$tag-id.out" "Version : 0201"
  [ $(((after - before) / 1000000)) -ge 2000 ] ||
    fail "$tag: answered within $(((after - before) / 1000000)) ms of the reset, while booting"
}

lab_up pc-down --image-dir "$WORK" --dev 1:version=0105
lab_up dev-down --image-dir "$WORK" --dev 1:version=0105
lab_up replug --image-dir "$WORK" --dev 1:version=0105
lab_up same-index --image-dir "$WORK" --dev 1:version=0105
lab_up power-cut --image-dir "$WORK" --dev 1:version=0105,powercut=write:40:3
lab_up booting --image-dir "$WORK" --dev 1:version=0105,boot=3

lab_spawn pc-down link_down_said pc-down pc
lab_spawn dev-down link_down_said dev-down dev
lab_spawn replug ridden_through replug "$LAB" replug --name "$(lab_name replug)" --after 3
lab_spawn same-index ridden_through same-index "$LAB" replug --name "$(lab_name same-index)" \
  --after 3 --same-index
lab_spawn power-cut power_cut power-cut
lab_spawn booting booting booting
lab_wait_all
lab_finish
