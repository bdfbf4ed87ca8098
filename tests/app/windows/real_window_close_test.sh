#!/usr/bin/env bash
# Ending the real quorvel while it writes a device, under a window manager: quorvel under
# Xvfb with openbox in the lab's PC namespace, veltra-sim across the veth pair, a 64 KiB
# upgrade. Alt+F4 on the main window (openbox's close request) or one SIGTERM during the
# writes is held: the upgrade finishes, the final box is answered, then the program ends by
# itself and the device's flash equals the image. Three SIGTERMs abandon the upgrade at
# once (status 130, "half-written", no reset reached, an "abandoned" line in the history).
# Each case has a lab and a display of its own, side by side.
source "$(dirname "$0")/../../lab/lab_lib.sh"
source "$(dirname "$0")/../../support/x_windows.sh"
lab_require
readonly APP=$QV_BUILD_DIR/app/quorvel
for bin in "$APP" Xvfb openbox xdotool xprop; do
  command -v "$bin" >/dev/null || [ -x "$bin" ] || { echo "FAIL: missing $bin" >&2; exit 1; }
done
readonly CASES=(altf4 term three)
readonly WRITES=128  # 64 KiB in 512-byte blocks

IMGDIR=$WORK/images
mkdir -p "$IMGDIR"
image "$IMGDIR/up.bin" --size 65536 --version 0201

X_PIDS=()
stop_all() {
  local f
  for f in "$WORK"/*.pid; do
    [ -s "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
  done
  [ ${#X_PIDS[@]} -gt 0 ] && kill "${X_PIDS[@]}" 2>/dev/null
  lab_cleanup
}
trap stop_all EXIT

# start_display TAG: Xvfb on a free display (its number in $WORK/TAG.display) with openbox
# managing it.
start_display() {
  local tag=$1 disp=
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/$tag.display" \
    >"$WORK/$tag.xvfb.log" 2>&1 &
  X_PIDS+=($!)
  for _ in $(seq 100); do
    disp=$(tr -dc 0-9 <"$WORK/$tag.display")
    [ -n "$disp" ] && break
    sleep 0.1
  done
  [ -n "$disp" ] || { echo "FAIL: Xvfb: $(cat "$WORK/$tag.xvfb.log")" >&2; exit 1; }
  echo "$disp" >"$WORK/$tag.display"
  local managed=0
  DISPLAY=:$disp start_openbox "$tag" || managed=$?
  X_PIDS+=("$WM_PID")
  [ "$managed" = 0 ] ||
    { echo "FAIL: openbox never managed :$disp: $(cat "$WORK/$tag.openbox.log")" >&2; exit 1; }
}

# Blocks written so far by the emulated device (veltra-sim --log).
writes_seen() { grep -c '^rx .* WRITE ' "$(lab_dir "$1")/sim.log" 2>/dev/null; }

# reset_seen TAG: true once the device got the reset; false when the program has ended or the
# wire has been quiet for 5 s.
reset_seen() {
  local log size last quiet=0
  log=$(lab_dir "$1")/sim.log
  while ! grep -q '^rx .* RESET ' "$log"; do
    app_ended "$1" && return 1
    size=$(stat -c %s "$log")
    [ "$size" = "${last:-}" ] && quiet=$((quiet + 1)) || quiet=0
    [ "$quiet" -ge 50 ] && return 1
    last=$size
    sleep 0.1
  done
}

# closed TAG: one upgrade on lab TAG, its end asked for during the writes as TAG says.
closed() {
  local tag=$1 main list box n pid
  export DISPLAY=:$(cat "$WORK/$tag.display")
  # The pid of quorvel itself, not of the lab's wrapper, so the signal reaches it alone.
  (
    cd "$IMGDIR" && on_pc "$tag" bash -c 'echo $$ >"$0"; exec "$@"' "$WORK/$tag.pid" "$APP" \
      >"$WORK/$tag.out" 2>"$WORK/$tag.err"
    echo $? >"$WORK/$tag.rc"
    rm -f "$WORK/$tag.pid"
  ) &
  main=$(waitwin "$tag" "Veltra Quorvel 2.02" 30) ||
    { fail "$tag: no main window: $(app_state "$tag")"; return; }
  pid=$(cat "$WORK/$tag.pid" 2>/dev/null)
  sleep 1
  press "$main" ctrl+b || { fail "$tag: main window never focused"; return; }
  list=$(waitwin "$tag" "Dispositivi trovati in Rete" 40) ||
    { fail "$tag: no device list: $(app_state "$tag")"; return; }
  sleep 1
  press "$list" Return || { fail "$tag: device list never focused"; return; }
  waitwin "$tag" "Stato Aggiornamento" 20 >/dev/null ||
    { fail "$tag: no progress window: $(app_state "$tag")"; return; }
  for _ in $(seq 200); do
    n=$(writes_seen "$tag")
    [ "${n:-0}" -ge 8 ] && break
    sleep 0.05
  done
  [ "${n:-0}" -ge 8 ] || { fail "$tag: the writes never ran: $(app_state "$tag")"; return; }
  case $tag in
    altf4)
      press "$main" alt+F4 || { fail "$tag: main window not focusable during the writes"; return; }
      ;;
    term) kill -TERM "$pid" ;;
    three) for _ in 1 2 3; do kill -TERM "$pid" 2>/dev/null; sleep 0.1; done ;;
  esac
  n=$(writes_seen "$tag")
  [ "${n:-0}" -lt "$WRITES" ] || fail "$tag: the end was asked for after the writes ($n blocks)"

  if [ "$tag" = three ]; then
    for _ in $(seq 100); do app_ended "$tag" && break; sleep 0.05; done
    app_ended "$tag" || { fail "$tag: still running after three SIGTERMs"; return; }
    expect_eq "$tag: status" 130 "$(cat "$WORK/$tag.rc")"
    expect_contains "$tag: the last line" "$WORK/$tag.err" "half-written"
    grep -q '^rx .* RESET ' "$(lab_dir "$tag")/sim.log" && fail "$tag: the reset was sent"
    # The emulator writes its flash only after an accepted reset (and when it stops).
    [ -e "$(lab_dir "$tag")/flash.bin" ] && fail "$tag: a flash dump, so a reset was accepted"
    # The abandon is on the record, after the session's started line.
    python3 - "$XDG_STATE_HOME/quorvel/history.jsonl" <<'PYEOF' || fail "$tag: the history (above)"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
if [l["outcome"] for l in lines] != ["started", "abandoned"] or not lines[1]["halfWritten"] \
        or lines[0]["session"] != lines[1]["session"] or lines[1]["program"] != "quorvel":
    print(f"  {lines}")
    sys.exit(1)
PYEOF
    return
  fi

  # After the reset the only box to come is the outcome's.
  reset_seen "$tag" ||
    { fail "$tag: the upgrade never reached the reset: $(app_state "$tag")"; return; }
  box=$(waitwin "$tag" "Veltra Quorvel" 30) ||
    { fail "$tag: no final message after the writes: $(app_state "$tag")"; return; }
  press "$box" Return || xdotool key --window "$box" Return
  for _ in $(seq 100); do app_ended "$tag" && break; sleep 0.1; done
  if app_ended "$tag"; then
    [ "$tag" = altf4 ] && expect_eq "$tag: status" 0 "$(cat "$WORK/$tag.rc")"
  else
    fail "$tag: the held end was not carried out (still running 10 s after the final box)"
    kill -KILL "$pid" 2>/dev/null
  fi
  "$LAB" down --name "$(lab_name "$tag")" >/dev/null 2>&1
  expect_same_file "$tag: flash" "$IMGDIR/up.bin" "$(lab_dir "$tag")/flash.bin"
}

for tag in "${CASES[@]}"; do
  lab_up "$tag" --image-dir "$IMGDIR" --dev "1:version=0105" --sim-args --log
  start_display "$tag"
done
for tag in "${CASES[@]}"; do lab_spawn "$tag" closed "$tag"; done
lab_wait_all
lab_finish
