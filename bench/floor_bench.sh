#!/usr/bin/env bash
# The CPU floor of a paced upgrade against quorvel-cli, one after the other in the same lab:
# pace_floor (bench/floor: a raw socket that only sends each of the 1026 frames of a 256 KiB
# upgrade, sleeps 20 ms and reads the acknowledgement) and then `quorvel-cli upgrade DEVICE
# FILE`, each against a fresh veltra-sim with one device. CPU time is user + system of the
# child (getrusage through measure.py); every flash must equal the image.
# With --member, quorvel-cli runs as a member of the opener's group, through its relay (the
# relay's CPU counted with the tool's).
# Goals: quorvel-cli <= 1.25 x the floor; as a member <= 1.4 x, wall <= 1.005 x frames x 20 ms.
#
#   bench/floor_bench.sh [--runs N] [--member]        (root; QV_BUILD_DIR names the build)
set -euo pipefail
BENCH=floor
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
FLOOR=$QV_BUILD_DIR/bench/pace_floor
runs=3
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --member) as_member; shift ;;
    *) echo "usage: bench/floor_bench.sh [--runs N] [--member]" >&2; exit 2 ;;
  esac
done
[ -x "$FLOOR" ] || { echo "bench: no $FLOOR (cmake --build $QV_BUILD_DIR --target pace_floor)" >&2; exit 1; }
mkdir -m 755 "$WORK/img"
IMAGE=$WORK/img/image.bin
"$QV_BUILD_DIR/tests/lab/lab_image" "$IMAGE" --size 262144 --version 0201 --segment 1000 \
  >/dev/null

# Runs CMD... in a fresh lab of one device; leaves TAG.json and TAG.measure.json in WORK.
measured() {
  local tag=$1
  shift
  lab_up 1 "$IMAGE"
  "$LAB" exec --name "$NAME" python3 "$MEASURE" --stdout "$WORK/$tag.json" -- "$@" \
    2>/dev/null >"$WORK/$tag.measure.json"
  lab_down
  flash_check "$IMAGE" 1
}

for ((r = 1; r <= runs; r++)); do
  measured floor "$FLOOR" --interface lab0 --device 0a:4d:71:00:00:01 --image "$IMAGE" \
    --segment 1000
  measured cli "${AS_USER[@]}" "$CLI" -i lab0 --json upgrade "$(device_name 1)" "$IMAGE"
  python3 - "$WORK" <<'PY'
import json, sys
w = sys.argv[1]
(fd, fm), (cd, cm) = ((json.load(open(f"{w}/{t}.json")), json.load(open(f"{w}/{t}.measure.json")))
                      for t in ("floor", "cli"))
assert fm["status"] == 0 and fd["ok"] and cm["status"] == 0 and cd["ok"], (fd, fm, cd, cm)
pace = cd['framesSent'] * 0.020
print(f"floor: {fd['framesSent']} frames ({fd['resends']} re-sent), wall {fm['wall']:.2f} s, "
      f"cpu {fm['cpu'] * 1000:.0f} ms  |  quorvel-cli: {cd['framesSent']} frames, wall "
      f"{cm['wall']:.2f} s = {cm['wall'] / pace:.4f} x the pacing floor, cpu "
      f"{cm['cpu'] * 1000:.0f} ms  |  ratio {cm['cpu'] / fm['cpu']:.2f}  (flash: both equal)")
PY
done
