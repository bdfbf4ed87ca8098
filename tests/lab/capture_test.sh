#!/usr/bin/env bash
# The capture dissector on a real capture: tcpdump on the lab's PC end during an upgrade,
# then tshark with tools/wireshark/veltra.lua must decode every frame with the command,
# seq and linear address the upgrade of that image sends and is answered with, in order.
# Once under each type field: 0x0000 (an 802.3 length of zero to Wireshark) and 0x8888
# (reached by the search's fallback, which an upgrade without FILE starts with).
source "$(dirname "$0")/lab_lib.sh"
lab_require
command -v tcpdump >/dev/null && command -v tshark >/dev/null ||
  { echo "FAIL: needs tcpdump and tshark" >&2; exit 1; }

readonly DISSECTOR=$QV_REPO/tools/wireshark/veltra.lua
readonly SIZE=2560  # five blocks
IMG=$WORK/r100-0201.bin
image "$IMG" --size "$SIZE" --version 0201

# tag | device items | type field | quorvel-cli arguments
readonly CASES=(
  "type0000|version=0105,type=0000|0x0000|upgrade ZK000001 $IMG"
  "type8888|version=0105,type=8888|0x8888|-C $WORK upgrade ZK000001"
)

capture_case() {
  local tag=$1 type=$2 args=$3 cap="$WORK/$tag.pcap" pid
  # -Z root: the file stays writable in this private folder; -U and --immediate-mode: each
  # frame written as it comes, none held in the kernel's buffer when tcpdump is stopped.
  # Started straight from here (not through a function, whose subshell would stand between)
  # so that $! is tcpdump itself; a background job ignores SIGINT, so it is stopped by TERM.
  "$LAB" exec --name "$(lab_name "$tag")" tcpdump -Z root -U --immediate-mode -i lab0 -w "$cap" \
    2>"$WORK/$tag.tcpdump" &
  pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$WORK/$tag.tcpdump" && break
    sleep 0.05
  done
  # shellcheck disable=SC2086  # the arguments are words of the table
  cli "$tag" $args >"$WORK/$tag.out" 2>&1
  expect_eq "$tag: upgrade status" 0 "$?"
  sleep 0.3  # the reset's acknowledgement is the last frame
  kill -TERM "$pid"
  wait "$pid"
  tshark -r "$cap" -X "lua_script:$DISSECTOR" -T fields -E separator=, \
    -e eth.src -e veltra.type -e veltra.cmd -e veltra.seq -e veltra.addr \
    >"$WORK/$tag.fields" 2>"$WORK/$tag.tshark" || fail "$tag: tshark: $(cat "$WORK/$tag.tshark")"
  python3 - "$WORK/$tag.fields" "$type" "$SIZE" <<'EOF' || fail "$tag: the decoded capture (above)"
import sys
path, type_field, size = sys.argv[1], int(sys.argv[2], 16), int(sys.argv[3])
PC, DEVICE = "02:51:56:4c:00:01", "0a:4d:71:00:00:01"
IDENTIFY, START, WRITE, RESET, VERIFY = 0, 1, 2, 3, 4
BASE = 0x1000 * 16  # the image's code segment
rows = [l.rstrip("\n").split(",") for l in open(path)]
errors = []
frames = []
for n, r in enumerate(rows, 1):
    if len(r) != 5 or "" in r:
        errors.append(f"frame {n} not decoded: {r}")
        continue
    frames.append((r[0], int(r[1], 16), int(r[2]), int(r[3]), int(r[4], 16)))
for src, ty, cmd, seq, addr in frames:
    if cmd == IDENTIFY and (seq, addr) != (0, 0):
        errors.append(f"identify with seq {seq} address {addr:#x}")
session = [f for f in frames if f[2] != IDENTIFY]
blocks = (size + 511) // 512
if session:
    s = session[0][3]
    want = [(START, s, 0)]
    want += [(WRITE, (s + 1 + i) & 0xFFFF, BASE + 512 * i) for i in range(blocks)]
    want += [(VERIFY, (s + 1 + blocks + i) & 0xFFFF, BASE + 512 * i) for i in range(blocks)]
    want += [(RESET, 0, 0)]
    got = []
    for i in range(0, len(session) - 1, 2):
        ask, answer = session[i], session[i + 1]
        if ask[0] != PC or answer[0] != DEVICE or ask[2:] != answer[2:]:
            errors.append(f"request {ask} answered by {answer}")
        got.append(ask[2:])
    if len(session) % 2:
        errors.append(f"unanswered: {session[-1]}")
    if got != want:
        errors.append(f"requests {got}\n    expected {want}")
    bad = [f for f in session if f[1] != type_field]
    if bad:
        errors.append(f"type field other than {type_field:#06x}: {bad[:3]}")
else:
    errors.append("no upgrade frames decoded")
if not any(f[2] == IDENTIFY and f[0] == DEVICE for f in frames):
    errors.append("no identity reply decoded")
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
EOF
}

for row in "${CASES[@]}"; do
  IFS='|' read -r tag items _ _ <<<"$row"
  lab_up "$tag" --image-dir "$WORK" --dev "1:$items"
done
for row in "${CASES[@]}"; do
  IFS='|' read -r tag _ type args <<<"$row"
  lab_spawn "$tag" capture_case "$tag" "$type" "$args"
done
lab_wait_all
lab_finish
