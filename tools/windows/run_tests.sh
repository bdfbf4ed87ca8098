#!/usr/bin/env bash
# Runs the Windows build's tests through wine: starts the build's own wine prefix and its
# server (without it ctest would wait seconds per test, or hang on the server's pipe), runs
# ctest, and stops the server again.
#
#   tools/windows/run_tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
out=$(cd "$1" && pwd)
shift
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
stop() { wineserver -k 2>/dev/null || true; }
trap stop EXIT
mkdir -p "$WINEPREFIX"
# The server outlives this script's commands; it must not hold their output open. One that
# runs already for this prefix is taken as it is.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Without a display and without the .NET and HTML runtimes, which wine would offer to
# download in a window of its own, waiting for an answer that never comes.
if ! env -u DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 "$wine" wineboot -i \
  </dev/null >/dev/null 2>&1; then
  echo "run_tests.sh: wine could not make its prefix in $WINEPREFIX" >&2
  exit 1
fi
# A test that fails is run once more: under load a fresh prefix now and then fails to start a
# program at all (no output, within a few milliseconds); a real failure fails twice.
env -u DISPLAY ctest --test-dir "$out" --output-on-failure -j"$(nproc)" --timeout 600 \
  --repeat until-pass:2 "$@" </dev/null
