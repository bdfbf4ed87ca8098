#!/usr/bin/env bash
# Set-up, build, and every test: the unit and integration tests, the Windows build's tests
# through wine, the same unit tests again with AddressSanitizer and UndefinedBehaviorSanitizer,
# a clang build, and the fuzzers for a bounded time. Every build stops on a warning. Exit
# status 0 only when everything passed.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
jobs=$(nproc)

# The package is made from this build (tests/lab/package_test.sh), so it takes Debian's build
# flags with all of their hardening.
debflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_C_FLAGS="$(debflags CFLAGS) $(debflags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(debflags CXXFLAGS) $(debflags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(debflags LDFLAGS)" >/dev/null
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

# The Windows programs, cross-built and run through wine; their output is compared with the
# build above.
echo "== Windows build, tested through wine"
tools/windows/build.sh --gui --test --zip

echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_GUI=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE "netns|gui|package" --timeout 900

# The other compiler, without the window or the tests, so that a clang user's build stays
# free of warnings too.
echo "== clang build, warnings as errors"
CC=clang CXX=clang++ cmake -S . -B build-clang -DQV_GUI=OFF -DQV_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-clang -j"$jobs"

if [ -x tools/fuzz/run.sh ]; then
  echo "== fuzzers"
  tools/fuzz/run.sh 20
fi
# Last, so that a formatting difference does not hide how the tests went.
echo "== format"
tools/check_format.sh
echo "== all tests passed"
