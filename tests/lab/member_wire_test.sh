#!/usr/bin/env bash
# What a member of the opener's group gets: the upgrade's wire and nothing more. The programs
# run as nobody in a group of this test's own, with a copy of the build's opener beside a
# copy of quorvel-cli, given the group, mode and capability as the README says. A library
# loaded into quorvel-cli turns its first frames into an IPv4 broadcast from a spoofed
# address, an ARP request, the protocol's frame from a spoofed address: a capture on the
# devices' end sees none of them. While other traffic flows, the process's descriptors read
# nothing but the protocol's frames and cannot make the interface promiscuous, nor take the
# opener's socket (its descriptors, though it runs as the member). A member's
# upgrade rides through the interface pulled out and put back (with another index and with
# the same), and through its link down.
source "$(dirname "$0")/lab_lib.sh"
lab_require
PRELOAD=$QV_BUILD_DIR/tests/lab/libmember_preload.so
[ -f "$PRELOAD" ] || { echo "FAIL: not built: $PRELOAD" >&2; exit 1; }
command -v tcpdump >/dev/null || { echo "SKIP: no tcpdump"; exit "$SKIP_STATUS"; }
command -v setcap >/dev/null || { echo "SKIP: no setcap"; exit "$SKIP_STATUS"; }

GROUP=qvmember$$
groupadd --system "$GROUP" || { echo "FAIL: groupadd $GROUP" >&2; exit 1; }
trap 'lab_cleanup; groupdel "$GROUP" 2>/dev/null' EXIT
gid=$(getent group "$GROUP" | cut -d: -f3)
chmod 711 "$WORK"
BIN=$WORK/bin
mkdir -p "$BIN" "$WORK/home"
cp "$CLI" "$BIN/quorvel-cli"
cp "$QV_BUILD_DIR/wire_opener/quorvel-wire" "$BIN/quorvel-wire"
chgrp "$GROUP" "$BIN/quorvel-wire" && chmod 0750 "$BIN/quorvel-wire" &&
  setcap cap_net_raw=ep "$BIN/quorvel-wire" ||
  { echo "SKIP: $WORK keeps no file capabilities"; exit "$SKIP_STATUS"; }
chown nobody "$WORK/home"
IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201
chmod 644 "$IMG"
readonly SUCCESS="Aggiornamento riuscito !"
readonly SPOOFED=02:de:ad:be:ef:01
as_member=(setpriv --reuid=nobody --regid=nogroup --groups="$gid" env HOME="$WORK/home")

# member TAG NAME [VAR=VALUE...]: the member's upgrade of ZK000001; NAME.out, .err, .rc.
member() {
  local tag=$1 name=$2
  shift 2
  # Its own lock folder, as a tree without the package gives it: the cases' labs run side by
  # side with the same device.
  install -d -m 0700 -o nobody "$WORK/home/run-$name"
  (cd "$WORK/home" && on_pc "$tag" "${as_member[@]}" XDG_STATE_HOME="$WORK/home/state-$name" \
    XDG_RUNTIME_DIR="$WORK/home/run-$name" \
    "$@" "$BIN/quorvel-cli" -i lab0 upgrade ZK000001 "$IMG" >"$WORK/$name.out" 2>"$WORK/$name.err")
  echo $? >"$WORK/$name.rc"
}

expect_done() {  # TAG NAME
  [ "$(cat "$WORK/$2.rc")" = 0 ] || sed "s/^/  $2 err: /" "$WORK/$2.err" >&2
  expect_eq "$2: status" 0 "$(cat "$WORK/$2.rc")"
  expect_eq "$2: final message" "$SUCCESS" "$(head -n1 "$WORK/$2.out")"
  expect_same_file "$2: flash" "$IMG" "$(lab_dir "$1")/flash.bin"
}

# capture TAG FILE: every frame on the devices' end into FILE, until capture_stop.
capture() {
  ip netns exec "qvlab-$(lab_name "$1")-dev" tcpdump -i lab1 -Z root --immediate-mode -U \
    -w "$2" 2>"$2.log" &
  CAPTURE=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$2.log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "tcpdump did not start: $(cat "$2.log")"
}
capture_stop() {
  sleep 0.2
  kill -INT "$CAPTURE"
  wait "$CAPTURE" 2>/dev/null
}
# count FILE FILTER: the captured frames FILTER passes.
count() { tcpdump -r "$1" -nn "${@:2}" 2>/dev/null | wc -l; }

# Each forged frame is dropped by the opener; the upgrade goes on, its frames sent again.
forged() {
  local tag=$1 mode=$2 filter=$3
  capture "$tag" "$WORK/$mode.pcap"
  member "$tag" "$mode" LD_PRELOAD="$PRELOAD" QV_PRELOAD="$mode" QV_PRELOAD_LOG="$WORK/home/$mode.log"
  capture_stop
  expect_eq "$mode: frames forged" 3 "$(grep -c "^sent $mode frame .*: 64$" "$WORK/home/$mode.log")"
  expect_eq "$mode: forged frames on the wire" 0 "$(count "$WORK/$mode.pcap" "$filter")"
  [ "$(count "$WORK/$mode.pcap" ether src 02:51:56:4c:00:01)" -gt 0 ] ||
    fail "$mode: the capture saw none of the tool's frames"
  expect_done "$tag" "$mode"
}

# Frames a member has no business reading, from the devices' end every 10 ms.
traffic() {
  ip netns exec "qvlab-$(lab_name "$1")-dev" python3 -c '
import socket, time
s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
s.bind(("lab1", 0))
src = bytes.fromhex("0251564c0002")
pc = bytes.fromhex("0251564c0001")
frames = [
    b"\xff" * 6 + src + b"\x08\x00" + bytes(46),                    # IPv4 broadcast
    b"\xff" * 6 + src + b"\x08\x06" + bytes(46),                    # ARP
    pc + src + b"\x08\x00" + bytes(46),                             # IPv4 to the PC
    bytes.fromhex("020000000099") + src + b"\x88\x88" + b"\x99" * 46,  # ours, to another
    bytes.fromhex("01005e000001") + src + b"\x00\x00" + b"\x99" * 46,  # ours, multicast
]
while True:
    for f in frames:
        s.send(f)
    time.sleep(0.01)
' &
  TRAFFIC=$!
}

spied() {
  local tag=$1 log=$WORK/home/spy.log
  traffic "$tag"
  member "$tag" spy LD_PRELOAD="$PRELOAD" QV_PRELOAD=spy QV_PRELOAD_LOG="$log"
  kill "$TRAFFIC"
  wait "$TRAFFIC" 2>/dev/null
  expect_done "$tag" spy
  grep -q '^socket ' "$log" || fail "spy: no descriptor audited: $(head -c 500 "$log")"
  # AF_PACKET is 17: the process holds none.
  grep '^socket ' "$log" | grep -v ' promisc -1$' | grep . &&
    fail "spy: a descriptor took promiscuous mode"
  grep -q '^socket family 17 ' "$log" && fail "spy: the process holds a packet socket"
  # The opener runs as the member, yet its socket cannot be taken from it.
  expect_eq "spy: the opener's descriptors" "child quorvel-wire fds hidden
child quorvel-wire descriptors taken 0" "$(grep '^child ' "$log")"
  expect_eq "spy: lab0 promiscuous" 0 $(($(sed -n 's/^lab0 flags //p' "$log") & 0x100))
  grep -q '^read type' "$log" || fail "spy: nothing read"
  local foreign
  foreign=$(grep '^read ' "$log" | grep -v -e '^read type \(0000\|8888\) to \(ff:ff:ff:ff:ff:ff\|02:51:56:4c:00:01\)$' \
    -e '^read 10 bytes$' | sort | uniq -c)
  [ -z "$foreign" ] || fail "spy: read frames beyond the protocol's: $foreign"
}

# fault TAG NAME CMD...: CMD once the member's writes run.
fault() {
  local tag=$1 name=$2
  shift 2
  member "$tag" "$name" &
  local job=$!
  for _ in $(seq 400); do
    grep -qF "Aggiornamento in corso..." "$WORK/$name.err" 2>/dev/null && break
    sleep 0.05
  done
  "$@" >"$WORK/$name-fault.log" 2>&1 || fail "$name: $*: $(cat "$WORK/$name-fault.log")"
  wait "$job"
  expect_done "$tag" "$name"
}

link_down_for_4s() {
  "$LAB" link --name "$(lab_name "$1")" pc down && sleep 4 && "$LAB" link --name "$(lab_name "$1")" pc up
}

for tag in ipv4 arp proto spy replug same pcdown; do
  lab_up "$tag" --image-dir "$WORK" --dev 1:version=0105
done
lab_spawn ipv4 forged ipv4 ipv4 "ether src $SPOOFED or ip or ip6"
lab_spawn arp forged arp arp "arp"
lab_spawn proto forged proto proto "ether src $SPOOFED"
lab_spawn spy spied spy
lab_spawn replug fault replug replug "$LAB" replug --name "$(lab_name replug)" --after 3
lab_spawn same fault same same "$LAB" replug --name "$(lab_name same)" --after 3 --same-index
lab_spawn pcdown fault pcdown pcdown link_down_for_4s pcdown
lab_wait_all
lab_finish
