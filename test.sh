#!/usr/bin/env bash
# Set-up, build, and every test: the unit and integration tests, the Windows build's tests
# through wine, the same unit tests again in one clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer that also holds the fuzzers, and the fuzzers for a bounded time.
# Every build stops on a warning. Exit status 0 only when everything passed. Each step's time
# is printed at the end (tests/README.md keeps them for a two-core machine).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

steps=()
step_started=$SECONDS
step_name=""
step() {
  [ -n "$step_name" ] && steps+=("$(printf '%5d s  %s' $((SECONDS - step_started)) "$step_name")")
  step_name=$1
  step_started=$SECONDS
  [ -n "$step_name" ] && echo "== $step_name"
  return 0
}
print_times() {
  step ""
  echo "== times ($jobs cores)"
  printf '  %s\n' "${steps[@]}"
  printf '%5d s  in all\n' "$SECONDS"
}

step "set-up"
tools/setup.sh
tools/windows/build.sh --gui --packages
# The Windows build's wxMSW, when it is not cached, is the longest build of all; it is made
# beside the Linux build and its tests at the lowest priority, on what they leave idle (most
# of the tests' time is waiting on their wires and windows).
mkdir -p build-logs
win_cache=${QV_WIN_CACHE:-/var/cache/quorvel-windows}
# beside CMD...: CMD at the lowest priority in the background, its output and its time in
# build-logs/NAME.log; its pid in $beside_pid.
beside() {
  local name=$1
  shift
  (
    start=$SECONDS
    status=0
    nice -n 19 "$@" || status=$?
    echo "beside: $((SECONDS - start)) s, status $status"
    exit "$status"
  ) >"build-logs/$name.log" 2>&1 &
  beside_pid=$!
}
# wait_beside NAME PID: waits for it; its time goes into the table, its log out on failure.
wait_beside() {
  local status=0
  wait "$2" || status=$?
  local took
  took=$(sed -n 's/^beside: \([0-9]*\) s.*/\1/p' "build-logs/$1.log")
  steps+=("$(printf '%5d s  %s, beside the steps above' "${took:-0}" "$1")")
  [ "$status" -eq 0 ] || { tail -n 40 "build-logs/$1.log" >&2; exit 1; }
}
beside wxMSW tools/windows/wx_prefix.sh "$win_cache"
wx_pid=$beside_pid
# A build folder made earlier keeps the generator it was made with.
generator() { [ -f "$1/CMakeCache.txt" ] || echo "-GNinja"; }

# Debian's build flags with all of their hardening, as the package's own build has them
# (debian/rules): the tests run the programs as the package ships them. The package itself
# is built by dpkg-buildpackage in a copy of the tree, within the tests (label package:
# package_build, then its tests, the second build of the reproducibility check and the
# autopkgtest).
step "build"
debflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake $(generator build) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_C_FLAGS="$(debflags CFLAGS) $(debflags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(debflags CXXFLAGS) $(debflags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(debflags LDFLAGS)" >/dev/null
cmake --build build -j"$jobs"

# The window tests need a display; give them a private one.
xvfb_pid=""
finished=0
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  for pid in ${wx_pid:-} ${clang_pid:-}; do kill "$pid" 2>/dev/null; done
  [ "$finished" = 1 ] || print_times
  return 0
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi

step "tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900

# The Windows programs, cross-built and run through wine; their output is compared with the
# build above.
step "Windows build"
wait_beside wxMSW "$wx_pid"
wx_pid=""
# The clang build likewise, beside the Windows tests.
CC=clang CXX=clang++ cmake $(generator build-clang) -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_GUI=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
tools/windows/build.sh --gui
beside "clang build" cmake --build build-clang -j"$jobs"
clang_pid=$beside_pid
step "Windows tests through wine, the download"
tools/windows/build.sh --gui --test --zip

# One clang build serves three ends: a clang user's build free of warnings, the unit tests
# under the sanitizers, and the fuzzers (the libraries carry the fuzzers' coverage too).
# Line tables are all that the sanitizers' reports need.
step "clang build: warnings as errors, AddressSanitizer, UndefinedBehaviorSanitizer, fuzzers"
wait_beside "clang build" "$clang_pid"
clang_pid=""
cmake --build build-clang -j"$jobs"

step "tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-clang --output-on-failure -j"$jobs" -LE "netns|gui|package|ansible" --timeout 900

step "fuzzers"
tools/fuzz/run.sh 20 build-clang

# Last, so that a formatting difference does not hide how the tests went.
step "format"
tools/check_format.sh
finished=1
print_times
echo "== all tests passed"
