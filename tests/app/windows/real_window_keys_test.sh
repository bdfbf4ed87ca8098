#!/usr/bin/env bash
# The real quorvel by keyboard on a small screen: Xvfb at 1024x768 with openbox, in the lab's
# PC namespace, two emulated devices across the veth pair (the second refuses block 100,
# its 101st). Ctrl+T opens the device list and Alt+T S ends the program; the LAN window
# fits the screen; its run ends with one device upgraded and the other failed; a close
# asked on the main window during a second run is held and carried out when it ends.
# Screenshots go to $QV_BUILD_DIR/screenshots.
source "$(dirname "$0")/../../lab/lab_lib.sh"
source "$(dirname "$0")/../../support/x_windows.sh"
lab_require
readonly APP=$QV_BUILD_DIR/app/quorvel
for bin in "$APP" Xvfb openbox xdotool xprop import convert; do
  command -v "$bin" >/dev/null || [ -x "$bin" ] || { echo "FAIL: missing $bin" >&2; exit 1; }
done
readonly LAN_WINDOW="Dispositivi del segmento di rete"
SHOTS=$QV_BUILD_DIR/screenshots
mkdir -p "$SHOTS"

IMGDIR=$WORK/images
mkdir -p "$IMGDIR"
image "$IMGDIR/up.bin" --size 65536 --version 0201
lab_up keys --devices 2 --image-dir "$IMGDIR" --dev "1:version=0105" --dev "2:version=0105,refuse-write=100:0x5" \
  --sim-args --log

X_PIDS=()
stop_all() {
  [ -s "$WORK/keys.pid" ] && kill -KILL "$(cat "$WORK/keys.pid")" 2>/dev/null
  [ ${#X_PIDS[@]} -gt 0 ] && kill "${X_PIDS[@]}" 2>/dev/null
  lab_cleanup
}
trap stop_all EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
X_PIDS+=($!)
for _ in $(seq 100); do
  DISP=$(tr -dc 0-9 <"$WORK/display")
  [ -n "$DISP" ] && break
  sleep 0.1
done
[ -n "$DISP" ] || { echo "FAIL: Xvfb: $(cat "$WORK/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$DISP
start_openbox keys || { echo "FAIL: openbox never managed $DISPLAY" >&2; exit 1; }
X_PIDS+=("$WM_PID")

# start: quorvel on the lab's PC end, its pid in $WORK/keys.pid, its status in keys.rc.
start() {
  rm -f "$WORK/keys.rc"
  (
    cd "$IMGDIR" && on_pc keys bash -c 'echo $$ >"$0"; exec "$@"' "$WORK/keys.pid" "$APP" \
      >"$WORK/keys.out" 2>"$WORK/keys.err"
    echo $? >"$WORK/keys.rc"
    rm -f "$WORK/keys.pid"
  ) &
  MAIN=$(waitwin keys "Veltra Quorvel 2.02" 30)
}
writes_seen() { grep -c '^rx .* WRITE ' "$(lab_dir keys)/sim.log" 2>/dev/null; }
ended_within() {
  for _ in $(seq $(($1 * 10))); do app_ended keys && return 0; sleep 0.1; done
  return 1
}

# Ctrl+T runs "Trova dispositivi", as its caption says; Alt+T S is "Esci".
start || { fail "no main window: $(app_state keys)"; lab_finish; }
sleep 1
press "$MAIN" ctrl+t || fail "main window never focused"
list=$(waitwin keys "Dispositivi trovati in Rete" 40) || fail "Ctrl+T opened no device list"
if [ -n "$list" ]; then
  press "$list" Escape
  for _ in $(seq 50); do xdotool search --onlyvisible --name '^Dispositivi trovati in Rete$' \
    >/dev/null 2>&1 || break; sleep 0.1; done
fi
press "$MAIN" alt+t && sleep 0.5 && xdotool key s
ended_within 10 || fail "Alt+T S did not end the program: $(app_state keys)"
app_ended keys && expect_eq "Alt+T S: status" 0 "$(cat "$WORK/keys.rc")"
[ -s "$WORK/keys.pid" ] && kill -KILL "$(cat "$WORK/keys.pid")" 2>/dev/null

# The LAN window within the screen; Return upgrades the checked rows.
start || { fail "no main window: $(app_state keys)"; lab_finish; }
sleep 1
press "$MAIN" ctrl+shift+b || fail "main window never focused"
lan=$(waitwin keys "$LAN_WINDOW" 40) || { fail "no LAN window: $(app_state keys)"; lab_finish; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$lan")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ] ||
  fail "LAN window ${WIDTH}x${HEIGHT}+${X}+${Y} is not within 1024x768"
shot "$lan" lan_window_1024 || fail "screenshot lan_window_1024"
expect_eq "the screenshot's width" "$WIDTH" \
  "$(identify -format %w "$SHOTS/lan_window_1024.png" 2>/dev/null)"
press "$lan" Return || fail "LAN window never focused"
# The run is over once the first device had its reset and the second its 101 writes (blocks
# 0 to 100, the last refused).
for _ in $(seq 600); do
  grep -q '^rx .* RESET ' "$(lab_dir keys)/sim.log" 2>/dev/null && [ "$(writes_seen)" -ge 229 ] &&
    break
  sleep 0.1
done
sleep 2
shot "$lan" lan_window_after_run || fail "screenshot lan_window_after_run"
app_ended keys && fail "the program ended after the run: $(app_state keys)"

# A second run of the failed row; Alt+F4 on the main window during its writes is held.
before=$(writes_seen)
press "$lan" Return || fail "LAN window not focused for the second run"
for _ in $(seq 200); do
  [ "$(writes_seen)" -ge $((before + 8)) ] && break
  sleep 0.05
done
[ "$(writes_seen)" -ge $((before + 8)) ] || fail "the second run never wrote: $(app_state keys)"
press "$MAIN" alt+F4 || fail "main window not focusable during the run"
n=$(writes_seen)
[ "$n" -lt $((before + 101)) ] || fail "the close was asked after the run ($((n - before)) blocks)"
ended_within 30 || fail "the held close was not carried out after the run: $(app_state keys)"
app_ended keys && expect_eq "held close: status" 0 "$(cat "$WORK/keys.rc")"
# The run went on to its end: the device refused block 100 again.
expect_eq "the second run's writes" 101 "$(($(writes_seen) - before))"
lab_finish
