#!/usr/bin/env bash
# quorvel.exe --demo as a technician sees it: on the run's Xvfb with openbox managing the
# windows. Its main window shows the picture; Ctrl+B opens the device list
# with the demonstration's devices, Return upgrades the first one, the final box says it was
# done and the history has the line. A second run asks to close the main window (Alt+F4)
# while the progress window runs: the upgrade finishes, its box is answered, then the
# program ends by itself. Screenshots go to $QV_WIN_BUILD/screenshots.
source "$(dirname "$0")/wine_lib.sh"
source "$(dirname "$0")/../support/x_windows.sh"
readonly APP=$QV_WIN_BUILD/app/quorvel.exe
[ -x "$APP" ] || { echo "SKIP: quorvel.exe is not built (tools/windows/build.sh --gui)"; exit 77; }
for bin in openbox xdotool xprop import convert; do
  command -v "$bin" >/dev/null || { echo "FAIL: missing $bin" >&2; exit 1; }
done
isolate
SHOTS=$QV_WIN_BUILD/screenshots
mkdir -p "$SHOTS"

# The run's display and prefix (tools/windows/run_tests.sh starts the prefix's server with
# that display, which wine's desktop takes), with openbox managing the windows meanwhile.
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY (tools/windows/run_tests.sh gives one)" >&2; exit 1; }
# The demonstration keeps its history in its own folder, %TEMP%\quorvel-demo.
HISTORY=$WINEPREFIX/drive_c/users/$(id -un)/Temp/quorvel-demo/history.jsonl
WM_PID=
APP_PID=
stop_all() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap stop_all EXIT

start_openbox wm ||
  { echo "FAIL: openbox never managed $DISPLAY: $(cat "$WORK/wm.openbox.log")" >&2; exit 1; }

# start RUN: quorvel.exe --demo in a folder of its own; its status in $WORK/RUN.rc.
start() {
  local run=$1
  mkdir -p "$WORK/$run.dir"
  rm -f "$HISTORY"  # each run's own lines
  (
    cd "$WORK/$run.dir" || exit 1
    "${RUNNER[@]}" "$WINE" "$APP" --demo >"$WORK/$run.out" 2>"$WORK/$run.err"
    echo $? >"$WORK/$run.rc"
  ) &
  APP_PID=$!
}

# ended_by_itself RUN: the program ends within 10 s, with status 0.
ended_by_itself() {
  for _ in $(seq 100); do app_ended "$1" && break; sleep 0.1; done
  if app_ended "$1"; then
    expect_eq "$1: status" 0 "$(cat "$WORK/$1.rc")"
  else
    fail "$1: still running 10 s after the final box: $(app_state "$1")"
    kill -KILL "$APP_PID" 2>/dev/null
  fi
  wait "$APP_PID" 2>/dev/null
  APP_PID=
}

# upgrade RUN: the device list's first device upgraded; with RUN "close", Alt+F4 on the main
# window as soon as the progress window shows.
upgrade() {
  local run=$1 main list box
  rm -f "$HISTORY"
  start "$run"
  main=$(waitwin "$run" "Veltra Quorvel 2.02" 60) ||
    { fail "$run: no main window: $(app_state "$run")"; return; }
  # The picture: dark blue with a light device drawn on it, not one flat colour.
  painted_shot "$main" "$run-main_window" "m > 0.15 && m < 0.6 && s > 0.1" || return
  press "$main" ctrl+b || { fail "$run: main window never focused"; return; }
  list=$(waitwin "$run" "Dispositivi trovati in Rete" 40) ||
    { fail "$run: no device list: $(app_state "$run")"; return; }
  # A light dialog with the names and versions written on it.
  painted_shot "$list" "$run-device_list" "m > 0.8 && s > 0.1" || return
  press "$list" Return || { fail "$run: device list never focused"; return; }
  waitwin "$run" "Stato Aggiornamento" 20 >/dev/null ||
    { fail "$run: no progress window: $(app_state "$run")"; return; }
  if [ "$run" = close ]; then
    press "$main" alt+F4 || { fail "$run: main window not focusable during the upgrade"; return; }
    # The demonstration's upgrade takes about two seconds; on a loaded machine the key can
    # come after its final box, which then takes it. Only a key that came while the upgrade
    # ran says anything: the run is made again then.
    if xdotool search --onlyvisible --name "^Veltra Quorvel\$" >/dev/null 2>&1; then
      kill -KILL "$APP_PID" 2>/dev/null
      wait "$APP_PID" 2>/dev/null
      APP_PID=
      LATE=$((LATE + 1))
      return 2
    fi
  fi
  box=$(waitwin "$run" "Veltra Quorvel" 60) ||
    { fail "$run: no final box: $(app_state "$run")"; return; }
  sleep 0.5
  shot "$box" "$run-final_message"
  app_ended "$run" && fail "$run: ended before the final box was answered"
  press "$box" Return || xdotool key --window "$box" Return
  if [ "$run" = upgrade ]; then
    sleep 0.5
    app_ended "$run" && fail "$run: ended with the final box"
    press "$main" alt+F4 || fail "$run: main window never focused to close it"
  fi
  ended_by_itself "$run"

  # The session's two lines: it started, then its end, under one session id.
  local lines line
  lines=$(tr -d '\r' <"$HISTORY" 2>/dev/null)
  expect_eq "$run: history lines" 2 "$(printf '%s\n' "$lines" | grep -c .)"
  expect_in "$run: started" '"outcome":"started"' "$(head -n1 <<<"$lines")"
  line=$(tail -n1 <<<"$lines")
  local session
  session=$(grep -o '"session":"[0-9a-f]*"' <<<"$line")
  [ -n "$session" ] && expect_in "$run: one session" "$session" "$(head -n1 <<<"$lines")"
  expect_in "$run: outcome" '"device":"ZK000001"' "$line"
  expect_in "$run: outcome" '"outcome":"done"' "$line"
  expect_in "$run: read back" '"versionAfter":"0201","confirmed":true' "$line"
  [[ $line =~ \"started\":\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}\" ]] ||
    fail "$run: the history's time: $line"
}

LATE=0
upgrade upgrade
until upgrade close; [ $? -ne 2 ]; do
  [ "$LATE" -lt 3 ] || { fail "close: the key came after the upgrade $LATE times"; break; }
done
finish
