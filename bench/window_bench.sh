#!/usr/bin/env bash
# A whole segment from the window: a lab of K devices (250 unless told) served by one
# veltra-sim, a 64 KiB image each. First one device is upgraded alone by the command line (the
# others idle on the wire), then the K devices by the command line's `upgrade --all`, each in
# a fresh lab; then, in a fresh lab, quorvel runs under Xvfb (1280x1024, no window
# manager) on the lab's PC end, Ctrl+Shift+B opens the segment window (the search and every
# identity read), and Return ("Aggiorna") upgrades every row at once, watched by
# window_probe.py.
#
# Transfer time: first start frame to last reset frame on the wire, from a capture on the
# devices' end. The window's CPU: its user + system time from Return to the picture's last
# change, over that time (cores). Key waits: Alt+T in the main window during the run, until
# its menu shows (xdotool's own round trip included: the idle waits before the run show it).
# A row's age: the longest stretch the segment window's picture stood still between the first
# start and the last reset frame (its rows' bars and phases change with every few blocks).
# Every flash must equal the image.
# Goals: the transfer time <= 1.05 x one device's; keys answered within 100 ms; every row's
# state at most a second old.
#
#   bench/window_bench.sh [--devices K] [--perf FILE] [--display N]
#   (root; QV_BUILD_DIR names the build; --perf records the window's run with perf into FILE;
#   --display N runs Xvfb as :N, where others keep displays of their own, else the first free)
set -euo pipefail
BENCH=window
source "$(dirname "${BASH_SOURCE[0]}")/lab_bench.sh"
APP=$QV_BUILD_DIR/app/quorvel
devices=250
perf_out=""
display=""
while [ $# -gt 0 ]; do
  case $1 in
    --devices) devices=$2; shift 2 ;;
    --perf) perf_out=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) echo "usage: bench/window_bench.sh [--devices K] [--perf FILE] [--display N]" >&2
       exit 2 ;;
  esac
done
for bin in "$APP" Xvfb xdotool xwd; do
  command -v "$bin" >/dev/null || [ -x "$bin" ] || { echo "bench: missing $bin" >&2; exit 1; }
done
mkdir "$WORK/img"
IMAGE=$WORK/img/image.bin
"$QV_BUILD_DIR/tests/lab/lab_image" "$IMAGE" --size 65536 --version 0201 --segment 1000 \
  >/dev/null

# A fresh lab, what the run before left to be written back on disk written first: each
# session's start syncs its record, and would wait for it.
fresh_lab() {
  lab_up "$devices" "$IMAGE"
  sync
}

# One device alone, from the command line.
fresh_lab
capture_start "$WORK/one.pcap"
"$LAB" exec --name "$NAME" "$CLI" -i lab0 --json upgrade "$(device_name 1)" "$IMAGE" \
  >"$WORK/one.json" 2>"$WORK/one.err" || { echo "bench: the lone run failed" >&2; exit 1; }
capture_stop
lab_down
python3 "$REPO/bench/wire_times.py" "$WORK/one.pcap" "$PC_MAC" >"$WORK/one.wire.json"
flash_check "$IMAGE" 1

# The same segment from the command line (`upgrade --all`), in a fresh lab: the road's own
# share, beside which the window's shows.
fresh_lab
capture_start "$WORK/cli.pcap"
"$LAB" exec --name "$NAME" "$CLI" -i lab0 --json upgrade --all "$IMAGE" \
  >"$WORK/cli.json" 2>"$WORK/cli.err" || { echo "bench: the command line's run failed" >&2; exit 1; }
capture_stop
lab_down
python3 "$REPO/bench/wire_times.py" "$WORK/cli.pcap" "$PC_MAC" >"$WORK/cli.wire.json"
flash_check "$IMAGE" $(seq "$devices")

# The whole segment from the window.
fresh_lab
if [ -n "$display" ]; then
  Xvfb ":$display" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
fi
BG_PIDS+=($!)
for _ in $(seq 100); do
  DISP=$(tr -dc 0-9 <"$WORK/display")
  [ -n "$DISP" ] && break
  sleep 0.1
done
[ -n "$DISP" ] || { echo "bench: Xvfb: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$DISP
(
  cd "$WORK/img" && LANG=C.UTF-8 "$LAB" exec --name "$NAME" \
    bash -c 'echo $$ >"$0"; exec "$@"' "$WORK/app.pid" "$APP" >"$WORK/app.out" 2>"$WORK/app.err"
) &
BG_PIDS+=($!)
# waitwin TITLE SECONDS: the id of the visible window named TITLE.
waitwin() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "bench: no window \"$1\" after $2 s: $(tail -c 400 "$WORK/app.err")" >&2
  return 1
}
main=$(waitwin "Veltra Quorvel 2.02" 30)
APP_PID=$(cat "$WORK/app.pid")
BG_PIDS+=("$APP_PID")
sleep 1
xdotool windowfocus "$main"
xdotool key ctrl+shift+b
segment=$(waitwin "Dispositivi del segmento di rete" 300)
sleep 1
capture_start "$WORK/window.pcap"
if [ -n "$perf_out" ]; then
  perf record -F 999 --call-graph dwarf,16384 -p "$APP_PID" -o "$perf_out" >"$WORK/perf.log" 2>&1 &
  PERF=$!
fi
python3 "$REPO/bench/window_probe.py" --pid "$APP_PID" --main "$main" --segment "$segment" \
  >"$WORK/probe.json"
[ -z "$perf_out" ] || { kill -INT "$PERF"; wait "$PERF" || true; }
capture_stop
python3 "$REPO/bench/wire_times.py" "$WORK/window.pcap" "$PC_MAC" >"$WORK/window.wire.json"
kill "$APP_PID" 2>/dev/null || true
flash_check "$IMAGE" $(seq "$devices")

python3 - "$WORK" "$devices" <<'PY'
import json, sys
work, k = sys.argv[1], int(sys.argv[2])
load = lambda name: json.load(open(f"{work}/{name}.json"))
one, cli, wire, probe = load("one.wire"), load("cli.wire"), load("window.wire"), load("probe")
for w in (cli, wire):
    assert not w["incomplete"] and len(w["devices"]) == k, "not every device was written"
first, last = wire["first"], wire["last"]
during = [length for start, length in probe["stills"] if start + length > first and start < last]
ms = lambda x: "-" if x is None else f"{1000 * x:.0f} ms"
waits = [w for w in probe["keyWaits"] if w is not None]
print(f"{k} devices  one: {one['span']:.3f} s  |  command line: {cli['span']:.3f} s, ratio "
      f"{cli['span'] / one['span']:.3f}, starts over {cli['startSpread']:.2f} s  |  window: "
      f"{wire['span']:.3f} s, ratio {wire['span'] / one['span']:.3f}, starts over "
      f"{wire['startSpread']:.2f} s")
print(f"   the window's CPU {probe['cpu']:.2f} s over {probe['wall']:.2f} s = "
      f"{probe['cores']:.2f} of a core")
print(f"   keys: {len(waits)} answered, {probe['keysUnanswered']} not; longest "
      f"{ms(max(waits, default=None))} (idle: {', '.join(ms(w) for w in probe['idleKeyWaits'])})"
      f"  |  longest still picture while written: {ms(max(during, default=0.0))}"
      f"  (flash: all equal)")
print("   key waits: " + " ".join(ms(w) for w in probe["keyWaits"]))
print("   stills over 300 ms (start after the first start frame, length): " +
      ", ".join(f"{s - first:+.2f} s {1000 * n:.0f} ms" for s, n in probe["stills"] if n > 0.3))
print(f"   the last reset {last - first:.2f} s after the first start")
PY
