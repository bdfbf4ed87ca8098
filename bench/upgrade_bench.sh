#!/usr/bin/env bash
# An upgrade of a 256 KiB image with quorvel-cli against veltra-sim across a lab's veth pair,
# at the default pace of 20 ms after each frame: the tool's wall time as a ratio to the
# pacing floor (frames sent x 20 ms) and its CPU time as a share of its wall time.
# Goals: ratio <= 1.02, CPU share <= 0.5 %.
#
#   bench/upgrade_bench.sh [--runs N]        (root; QV_BUILD_DIR names the build)
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$REPO/build}
LAB=$REPO/tools/lab
CLI=$QV_BUILD_DIR/cli/quorvel-cli
runs=3
[ "${1:-}" = --runs ] && runs=$2
"$LAB" check >/dev/null
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-upgrade-bench.XXXXXX")
NAME=ubench-$$
trap '"$LAB" down --purge --name "$NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT
"$QV_BUILD_DIR/tests/lab/lab_image" "$WORK/image.bin" --size 262144 --version 0201 >/dev/null
"$LAB" up --name "$NAME" --image-dir "$WORK" --dev 1:version=0105 >/dev/null

for ((i = 1; i <= runs; i++)); do
  # Measured inside the lab, so that only quorvel-cli's own time counts.
  "$LAB" exec --name "$NAME" python3 "$REPO/bench/measure.py" --stdout "$WORK/run.json" -- \
    "$CLI" -i lab0 --json upgrade ZK000001 "$WORK/image.bin" 2>/dev/null >"$WORK/measure.json"
  python3 - "$WORK/run.json" "$WORK/measure.json" <<'PY'
import json, sys
run, m = (json.load(open(p)) for p in sys.argv[1:3])
assert m["status"] == 0 and run["ok"], (m, run)
floor = run["framesSent"] * 0.020
print(f"frames {run['framesSent']}  floor {floor:.2f} s  wall {m['wall']:.2f} s "
      f"(session {run['seconds']:.2f} s)  ratio {m['wall'] / floor:.4f} "
      f"(session {run['seconds'] / floor:.4f})  cpu {m['cpu'] * 1000:.0f} ms "
      f"= {100 * m['cpu'] / m['wall']:.3f} % of wall")
PY
done
