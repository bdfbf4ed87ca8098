#!/usr/bin/env bash
# The cost per block of moving a 1 MiB image across a lab's veth pair: tftp-hpa (512-byte
# blocks, one acknowledgement each) against quorvel-cli --pace-ms 0 upgrading the same
# image on veltra-sim with no added latency (writes, verifies, start and reset). Goal: ours
# at most 1.1 x TFTP's per block.
#
#   bench/tftp_bench.sh [--runs N]        (root; QV_BUILD_DIR names the build)
#
# Installs tftp-hpa and tftpd-hpa when missing (only this benchmark needs them); the server
# runs in the lab's devices' namespace, bound to the lab's own address, never the machine's.
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$REPO/build}
LAB=$REPO/tools/lab
CLI=$QV_BUILD_DIR/cli/quorvel-cli
runs=3
[ "${1:-}" = --runs ] && runs=$2
"$LAB" check >/dev/null

if ! command -v tftp >/dev/null || ! [ -x /usr/sbin/in.tftpd ]; then
  had_server=$(dpkg-query -W -f='${Status}' tftpd-hpa 2>/dev/null | grep -c "install ok" || true)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tftp-hpa tftpd-hpa >/dev/null
  # The package's own service would listen on the machine's addresses: not wanted here.
  [ "$had_server" -gt 0 ] || invoke-rc.d tftpd-hpa stop >/dev/null 2>&1 || true
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-tftp-bench.XXXXXX")
chmod 755 "$WORK"
NAME=tbench-$$
trap '"$LAB" down --purge --name "$NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT
# Code segment 0: the 1 MiB lies at linear 0 and the segment wraps only after the last block.
"$QV_BUILD_DIR/tests/lab/lab_image" "$WORK/image.bin" --size 1048576 --version 0201 \
  --segment 0000 >/dev/null
"$LAB" up --name "$NAME" --image-dir "$WORK" --dev 1:version=0105 >/dev/null
PC=qvlab-$NAME-pc DEV=qvlab-$NAME-dev
ip -n "$PC" addr add 10.201.0.1/24 dev lab0
ip -n "$DEV" addr add 10.201.0.2/24 dev lab1
ip -n "$PC" link set lo up
ip -n "$DEV" link set lo up
mkdir -m 777 "$WORK/srv"
ip netns exec "$DEV" /usr/sbin/in.tftpd --foreground --listen --address 10.201.0.2:69 \
  --secure --create --user root "$WORK/srv" &
server=$!
trap 'kill "$server" 2>/dev/null; "$LAB" down --purge --name "$NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT
sleep 0.5

for ((i = 1; i <= runs; i++)); do
  rm -f "$WORK/srv/image.bin"
  (cd "$WORK" && "$LAB" exec --name "$NAME" python3 "$REPO/bench/measure.py" -- \
    tftp -m binary 10.201.0.2 -c put image.bin) >"$WORK/tftp.json"
  cmp -s "$WORK/image.bin" "$WORK/srv/image.bin" || { echo "tftp: the copy differs" >&2; exit 1; }
  "$LAB" exec --name "$NAME" python3 "$REPO/bench/measure.py" --stdout "$WORK/ours.json" -- \
    "$CLI" -i lab0 --pace-ms 0 --json upgrade ZK000001 "$WORK/image.bin" 2>/dev/null \
    >"$WORK/ours-measure.json"
  python3 - "$WORK" <<'PY'
import json, sys
w = sys.argv[1]
tftp, ours, m = (json.load(open(f"{w}/{n}.json")) for n in ("tftp", "ours", "ours-measure"))
assert tftp["status"] == 0 and m["status"] == 0 and ours["ok"], (tftp, ours, m)
blocks = 1048576 // 512
t_block = tftp["wall"] / blocks
o_frame = m["wall"] / ours["framesSent"]
print(f"tftp {tftp['wall']:.3f} s for {blocks} blocks = {t_block * 1e6:.1f} us/block; "
      f"ours {m['wall']:.3f} s (session {ours['seconds']:.3f} s) for {ours['framesSent']} "
      f"frames = {o_frame * 1e6:.1f} us/frame; ratio {o_frame / t_block:.3f}")
PY
done
