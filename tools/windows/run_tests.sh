#!/usr/bin/env bash
# Runs the Windows build's tests through wine: starts a private display for the window tests,
# the build's own wine prefix and its server (without it ctest would wait seconds per test,
# or hang on the server's pipe), runs ctest, and stops them again.
#
#   tools/windows/run_tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
out=$(cd "$1" && pwd)
shift
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
xvfb_pid=
stop() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop EXIT
# The window tests' display, private to this run. Wine's desktop takes the display that its
# prefix's server starts with, so the server starts with this one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/xvfb.display" \
  >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  display=$(tr -dc 0-9 <"$out/xvfb.display")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "run_tests.sh: Xvfb: $(cat "$out/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$display
# Makes the prefix, or brings it up to date, with the server started first. The server
# outlives this script's commands, so it must not hold their output open. One that runs
# already for this prefix is stopped, as it may run without a display, and waited for: one
# still going away would leave wineboot without a server. Without the .NET and HTML
# runtimes, which wine would offer to download in a window of its own, waiting for an answer
# that never comes; and without the crash dialog, which would wait the same way where a crash
# must fail a test. What wine says goes to wineboot.log, shown when it fails.
boot_log=$out/wineboot.log
make_prefix() {
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1 || true
  WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=fixme-all timeout 300 "$wine" wineboot -i \
    </dev/null >>"$boot_log" 2>&1 || return
  timeout 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
    /d 0 /f </dev/null >>"$boot_log" 2>&1
}
# A prefix that an earlier run broke off half made is made afresh, once.
: >"$boot_log"
status=0
make_prefix || status=$?
if [ "$status" -ne 0 ]; then
  echo "run_tests.sh: making the wine prefix failed (status $status); again from an empty one" >&2
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  status=0
  make_prefix || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "run_tests.sh: wine could not make its prefix in $WINEPREFIX (status $status):" >&2
  tail -n 40 "$boot_log" >&2
  exit 1
fi
# No test is run again on failure: the one failure that is wine's rather than the test's, a
# program that a fresh prefix under load fails to start at all, is started again where the
# program is run (tests/windows/wine_gtest.sh, wine_lib.sh).
ctest --test-dir "$out" --output-on-failure -j"$(nproc)" --timeout 600 "$@" </dev/null
