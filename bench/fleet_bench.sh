#!/usr/bin/env bash
# Many devices upgraded side by side against one alone, in the same run: a lab of K devices
# served by one veltra-sim, a 256 KiB image each, the default pace. First one device is
# upgraded alone (the others idle on the wire), then, in a fresh lab, all K at once with
# `upgrade DEV1,...,DEVK FILE` (paired from FILE, no search), or with --all `upgrade --all
# FILE` (the devices a search finds: a whole LAN).
#
# Transfer time: from the first start frame to the last reset frame on the wire, taken from a
# capture on the devices' end of the PC's start and reset frames only. CPU per frame:
# quorvel-cli's user + system time over the frames its sessions sent. Every flash must
# equal the image.
# Goals: the fleet's transfer time <= 1.1 x one device's; CPU per frame with 32 devices
# <= 1.5 x one device's.
#
# With --member, quorvel-cli runs as a member of the opener's group, through its relay.
#
# --size BYTES gives the image another size (a smaller one weighs the fleet's fixed costs
# more).
#
#   bench/fleet_bench.sh [--devices "8 32"] [--runs N] [--all] [--member] [--size BYTES]
#   (root; QV_BUILD_DIR names the build)
set -euo pipefail
BENCH=fleet
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
sizes="8 32"
runs=1
all=0
size=262144
while [ $# -gt 0 ]; do
  case $1 in
    --devices) sizes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --all) all=1; shift ;;
    --member) as_member; shift ;;
    --size) size=$2; shift 2 ;;
    *) echo "usage: bench/fleet_bench.sh [--devices \"8 32\"] [--runs N] [--all] [--member]" \
         "[--size BYTES]" >&2
       exit 2 ;;
  esac
done
mkdir -m 755 "$WORK/img"
IMAGE=$WORK/img/image.bin
"$QV_BUILD_DIR/tests/lab/lab_image" "$IMAGE" --size "$size" --version 0201 --segment 1000 \
  >/dev/null

# Upgrades the devices 1..COUNT of a fresh lab of K; leaves TAG.json (the tool's document),
# TAG.measure.json and TAG.wire.json in WORK.
upgrade() {
  local tag=$1 k=$2 count=$3 list="" i
  for ((i = 1; i <= count; i++)); do list+=${list:+,}$(device_name "$i"); done
  [ "$all" -eq 0 ] || [ "$count" -ne "$k" ] || list=--all
  lab_up "$k" "$IMAGE" || { echo "bench: the lab of $k devices did not come up" >&2; return 1; }
  capture_start "$WORK/$tag.pcap"
  "$LAB" exec --name "$NAME" python3 "$MEASURE" --stdout "$WORK/$tag.json" -- \
    "${AS_USER[@]}" "$CLI" -i lab0 --json upgrade "$list" "$IMAGE" 2>"$WORK/$tag.err" \
    >"$WORK/$tag.measure.json" || {
    echo "bench: the $tag run failed:" >&2
    tail -n 5 "$WORK/$tag.err" "$WORK/$tag.measure.json" >&2
    return 1
  }
  capture_stop
  lab_down
  python3 "$REPO/bench/wire_times.py" "$WORK/$tag.pcap" "$PC_MAC" >"$WORK/$tag.wire.json"
  flash_check "$IMAGE" $(seq "$count")
}

for k in $sizes; do
  for ((r = 1; r <= runs; r++)); do
    upgrade one "$k" 1
    upgrade fleet "$k" "$k"
    python3 - "$WORK" "$k" <<'PY'
import json, sys
work, k = sys.argv[1], int(sys.argv[2])
def load(tag):
    doc, m, w = (json.load(open(f"{work}/{tag}{s}.json")) for s in ("", ".measure", ".wire"))
    devs = doc["devices"] if "devices" in doc else [doc]
    assert m["status"] == 0 and all(d["ok"] for d in devs), (m, doc)
    assert not w["incomplete"] and len(w["devices"]) == len(devs), w
    frames = sum(d["framesSent"] for d in devs)
    return w["span"], m["cpu"], frames, w["startSpread"], w["longest"]
one, fleet = load("one"), load("fleet")
per = [1e6 * x[1] / x[2] for x in (one, fleet)]
print(f"{k:2d} devices  one: {one[0]:.3f} s, {one[2]} frames, cpu {one[1] * 1000:.0f} ms "
      f"= {per[0]:.1f} us/frame  |  fleet: {fleet[0]:.3f} s, {fleet[2]} frames, "
      f"cpu {fleet[1] * 1000:.0f} ms = {per[1]:.1f} us/frame  |  time ratio "
      f"{fleet[0] / one[0]:.4f}  cpu/frame ratio {per[1] / per[0]:.3f}  (flash: all equal)")
print(f"   fleet: starts spread over {fleet[3]:.3f} s, longest device {fleet[4]:.3f} s, "
      f"{fleet[2] - k * one[2]} frames beyond {k} x one device's")
PY
  done
done
