#!/usr/bin/env bash
# Set-up, build, and every test: the unit and integration tests, the same unit tests again
# with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers for a bounded time.
# Exit status 0 only when everything passed.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# The window tests need a display; give them a private one.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi

echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_GUI=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "netns|gui" --timeout 900

if [ -x tools/fuzz/run.sh ]; then
  echo "== fuzzers"
  tools/fuzz/run.sh 20
fi
# Last, so that a formatting difference does not hide how the tests went.
echo "== format"
tools/check_format.sh
echo "== all tests passed"
