#!/usr/bin/env bash
# The real window on a real wire: quorvel under Xvfb in the lab's PC namespace, veltra-sim
# across the veth pair. Ctrl+B opens the device list, Return confirms the paired image, the
# progress window runs and the final box appears; the device's flash must equal the image.
# Screenshots of the three windows go to $QV_BUILD_DIR/screenshots.
source "$(dirname "$0")/../../lab/lab_lib.sh"
source "$(dirname "$0")/../../support/x_windows.sh"
lab_require
readonly APP=$QV_BUILD_DIR/app/quorvel
for bin in "$APP" Xvfb xdotool import convert; do
  command -v "$bin" >/dev/null || [ -x "$bin" ] || { echo "FAIL: missing $bin" >&2; exit 1; }
done
SHOTS=$QV_BUILD_DIR/screenshots
mkdir -p "$SHOTS"

IMGDIR=$WORK/images
mkdir -p "$IMGDIR"
image "$IMGDIR/up.bin" --size 16384 --version 0201
lab_up win --image-dir "$IMGDIR" --dev "1:version=0105"

# A display of our own: the first free number from 90 on.
DISP=90
while [ -e "/tmp/.X11-unix/X$DISP" ] || [ -e "/tmp/.X$DISP-lock" ]; do DISP=$((DISP + 1)); done
Xvfb ":$DISP" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
APP_PID=
stop_all() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
  lab_cleanup
}
trap stop_all EXIT
export DISPLAY=:$DISP
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The run "app" (x_windows.sh): it is stopped at the end, so it leaves no status.
(cd "$IMGDIR" && on_pc win "$APP" >"$WORK/app.out" 2>"$WORK/app.err") &
APP_PID=$!

main=$(waitwin app "Veltra Quorvel 2.02" 30) || { fail "no main window: $(cat "$WORK/app.err")"; lab_finish; }
sleep 1
shot "$main" main_window || fail "screenshot main_window"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key --window "$main" ctrl+b
list=$(waitwin app "Dispositivi trovati in Rete" 40) || { fail "no device list"; lab_finish; }
sleep 1
shot "$list" device_list || fail "screenshot device_list"
xdotool windowactivate --sync "$list" 2>/dev/null || xdotool windowfocus "$list"
xdotool windowfocus --sync "$list" 2>/dev/null; xdotool key Return
progress=$(waitwin app "Stato Aggiornamento" 20) || { fail "no progress window"; lab_finish; }
# A painted dialog is mostly the light dialog face.
painted_shot "$progress" progress_window "m > 0.8"
box=$(waitwin app "Veltra Quorvel" 300) || { fail "no final message"; lab_finish; }
shot "$box" final_message || fail "screenshot final_message"
xdotool key --window "$box" Return
sleep 0.5
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null
APP_PID=
"$LAB" down --name "$(lab_name win)" >/dev/null 2>&1
expect_same_file "flash" "$IMGDIR/up.bin" "$(lab_dir win)/flash.bin"
lab_finish
