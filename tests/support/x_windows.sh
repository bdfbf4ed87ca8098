# The helpers of the tests that drive a real program's windows on an X display: find a
# window, type to it once it has the focus, take its picture, start a window manager. A run
# of the program (RUN, the test's name for it) leaves its status in $WORK/RUN.rc when it
# ends and its standard error in $WORK/RUN.err. Sourced after a library that gives WORK and
# fail; pictures go to $SHOTS.

# app_ended RUN: whether RUN's program has ended.
app_ended() { [ -e "$WORK/$1.rc" ]; }

# app_state RUN: the program's state, for failure messages.
app_state() {
  local rc=running
  app_ended "$1" && rc="ended, status $(cat "$WORK/$1.rc")"
  echo "program $rc; stderr: $(tr -d '\r' <"$WORK/$1.err" 2>/dev/null | tail -c 600)"
}

# waitwin RUN TITLE SECONDS: the id of the visible window named exactly TITLE; gives up at
# once when RUN's program has ended.
waitwin() {
  local id
  for _ in $(seq $(($3 * 10))); do
    id=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    app_ended "$1" && return 1
    sleep 0.1
  done
  return 1
}

# press WINDOW KEY: the key as typed, once the window manager has focused WINDOW; the focus
# is asked for again for a while, as a busy machine's window takes it late.
press() {
  for _ in $(seq 20); do
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && { xdotool key "$2"; return 0; }
    sleep 0.1
  done
  return 1
}

# shot WINDOW NAME: the screen where WINDOW is, in $SHOTS/NAME.png (a grab of the window
# alone can come out black).
shot() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$SHOTS/$2.png" 2>/dev/null
}

# grey NAME STATISTIC: the picture's grey mean or standard_deviation, from 0 to 1.
grey() { convert "$SHOTS/$1.png" -colorspace Gray -format "%[fx:$2]" info: 2>/dev/null; }

# painted_shot WINDOW NAME TEST: the shot once its grey statistics pass the awk TEST (m: the
# mean, s: the deviation); until its first paint a window shows whatever was on the screen
# there.
painted_shot() {
  local m s
  for _ in $(seq 50); do
    shot "$1" "$2"
    m=$(grey "$2" mean) s=$(grey "$2" standard_deviation)
    awk -v m="${m:-0}" -v s="${s:-0}" "BEGIN { exit !($3) }" && return 0
    sleep 0.1
  done
  fail "$2 never painted as expected (mean grey ${m:-?}, deviation ${s:-?})"
  return 1
}

# start_openbox TAG: openbox managing $DISPLAY, its pid in WM_PID; a private configuration
# folder keeps the stock key bindings (Alt+F4 closes). False when it never takes over; its
# output is in $WORK/TAG.openbox.log.
start_openbox() {
  mkdir -p "$WORK/$1.config"
  XDG_CONFIG_HOME=$WORK/$1.config openbox --sm-disable >"$WORK/$1.openbox.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  return 1
}
