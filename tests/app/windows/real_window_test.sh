#!/usr/bin/env bash
# The real window on a real wire: quorvel under Xvfb in the lab's PC namespace, veltra-sim
# across the veth pair. Ctrl+B opens the device list, Return confirms the paired image, the
# progress window runs and the final box appears; the device's flash must equal the image.
# Screenshots of the three windows go to $QV_BUILD_DIR/screenshots.
source "$(dirname "$0")/../../lab/lab_lib.sh"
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

# waitwin TITLE SECONDS: the id of the visible window named exactly TITLE.
waitwin() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# The screen round the window: without a window manager a window grab can come out black.
shot() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/$2.png" 2>/dev/null || fail "screenshot $2"
}

# painted_shot ID NAME: the shot once the window shows its own face. Until its first paint an
# unmanaged window shows whatever was on the screen there (the picture, the closed device
# list); a painted dialog is mostly the light dialog face.
painted_shot() {
  local mean
  for _ in $(seq 50); do
    shot "$1" "$2"
    mean=$(convert "$SHOTS/$2.png" -colorspace Gray -format "%[fx:mean]" info: 2>/dev/null)
    awk -v m="${mean:-0}" 'BEGIN { exit !(m > 0.8) }' && return 0
    sleep 0.1
  done
  fail "$2 never painted (mean grey ${mean:-?})"
}

(cd "$IMGDIR" && on_pc win "$APP" >"$WORK/app.out" 2>"$WORK/app.err") &
APP_PID=$!

main=$(waitwin "Veltra Quorvel 2.02" 30) || { fail "no main window: $(cat "$WORK/app.err")"; lab_finish; }
sleep 1
shot "$main" main_window
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key --window "$main" ctrl+b
list=$(waitwin "Dispositivi trovati in Rete" 40) || { fail "no device list"; lab_finish; }
sleep 1
shot "$list" device_list
xdotool windowactivate --sync "$list" 2>/dev/null || xdotool windowfocus "$list"
xdotool windowfocus --sync "$list" 2>/dev/null; xdotool key Return
progress=$(waitwin "Stato Aggiornamento" 20) || { fail "no progress window"; lab_finish; }
painted_shot "$progress" progress_window
box=$(waitwin "Veltra Quorvel" 300) || { fail "no final message"; lab_finish; }
shot "$box" final_message
xdotool key --window "$box" Return
sleep 0.5
kill "$APP_PID" 2>/dev/null
wait "$APP_PID" 2>/dev/null
APP_PID=
"$LAB" down --name "$(lab_name win)" >/dev/null 2>&1
expect_same_file "flash" "$IMGDIR/up.bin" "$(lab_dir win)/flash.bin"
lab_finish
