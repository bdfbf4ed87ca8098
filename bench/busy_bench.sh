#!/usr/bin/env bash
# A 64 KiB upgrade on a busy LAN against the same upgrade on a quiet one: quiet, then
# with 2000 broadcasts a second of other protocols (ARP, IPv6, LLDP), then with 1000 frames
# a second of junk under our type fields (0x0000 and 0x8888, half broadcast, half directed
# to the PC, from an address that is no device's). The noise comes from lab_noise
# (bench/noise) on the devices' end of a fresh one-device lab, so the PC receives it as it
# would from another host on the wire, and the emulator beside it sees it too. Times are the
# session's own (the tool's "seconds"); the PC end's received-frame count shows the load.
# Goal: each busy time <= 1.1 x the quiet time.
#
#   bench/busy_bench.sh [--runs N]        (root; QV_BUILD_DIR names the build)
set -euo pipefail
BENCH=busy
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
NOISE=$QV_BUILD_DIR/bench/lab_noise
runs=1
[ "${1:-}" = --runs ] && runs=$2
[ -x "$NOISE" ] || { echo "bench: no $NOISE (cmake --build $QV_BUILD_DIR --target lab_noise)" >&2; exit 1; }
mkdir "$WORK/img"
IMAGE=$WORK/img/image.bin
"$QV_BUILD_DIR/tests/lab/lab_image" "$IMAGE" --size 65536 --version 0201 --segment 1000 \
  >/dev/null

rx_frames() { ip netns exec "$PC_NS" cat /sys/class/net/lab0/statistics/rx_packets; }

# One upgrade in a fresh lab with lab_noise ARGS... running (none: quiet); prints the
# session's seconds, the frames sent and the frames the PC received a second.
upgrade() {
  local noise="" rx0
  lab_up 1 "$IMAGE"
  if [ $# -gt 0 ]; then
    ip netns exec "$DEV_NS" "$NOISE" --interface lab1 "$@" 2>"$WORK/noise.log" &
    noise=$!
    BG_PIDS+=("$noise")
    sleep 0.5
  fi
  rx0=$(rx_frames)
  "$LAB" exec --name "$NAME" python3 "$MEASURE" --stdout "$WORK/run.json" -- \
    "$CLI" -i lab0 --json upgrade "$(device_name 1)" "$IMAGE" 2>/dev/null >"$WORK/measure.json"
  local rx=$(($(rx_frames) - rx0))
  if [ -n "$noise" ]; then
    kill -TERM "$noise"
    wait "$noise" 2>/dev/null || true
  fi
  lab_down
  flash_check "$IMAGE" 1
  python3 - "$WORK/run.json" "$WORK/measure.json" "$rx" <<'PY'
import json, sys
run, m = (json.load(open(p)) for p in sys.argv[1:3])
assert m["status"] == 0 and run["ok"], (m, run)
print(run["seconds"], run["framesSent"], int(sys.argv[3]) / m["wall"], m["cpu"])
PY
}

for ((r = 1; r <= runs; r++)); do
  read -r quiet qframes qrx qcpu < <(upgrade)
  read -r other oframes orx ocpu < <(upgrade --mode other --rate 2000)
  read -r junk jframes jrx jcpu < <(upgrade --mode junk --rate 1000 --pc "$PC_MAC")
  python3 - "$quiet" "$qframes" "$qrx" "$qcpu" "$other" "$oframes" "$orx" "$ocpu" \
    "$junk" "$jframes" "$jrx" "$jcpu" <<'PY'
import sys
v = sys.argv[1:]
rows = [("quiet", *v[0:4]), ("other 2000/s", *v[4:8]), ("junk 1000/s", *v[8:12])]
quiet = float(v[0])
print("  ".join(f"{n}: {float(s):.3f} s, {f} frames, PC rx {float(rx):.0f}/s, cpu "
                f"{float(c) * 1000:.0f} ms, ratio {float(s) / quiet:.3f}" for n, s, f, rx, c in rows))
PY
done
