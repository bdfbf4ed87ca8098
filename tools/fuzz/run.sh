#!/usr/bin/env bash
# tools/fuzz/run.sh SECONDS [BUILD_DIR]: builds the libFuzzer targets with clang and the
# sanitizers in build-fuzz, replays every kept regression input, then runs each fuzz_* target
# for SECONDS. A BUILD_DIR configured already with -DQV_FUZZ=ON (./test.sh's clang build) is
# used as it is. A finding fails the script; its input is kept in tools/fuzz/regressions/<target>/.
set -euo pipefail
secs="${1:-20}"
case "$secs" in '' | *[!0-9]*) echo "usage: $0 SECONDS" >&2; exit 2 ;; esac
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${2:-$root/build-fuzz}"
regressions="$root/tools/fuzz/regressions"
jobs="$(nproc)"

if [ -n "${2:-}" ]; then
  grep -q '^QV_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null ||
    { echo "$0: $build is not configured with -DQV_FUZZ=ON" >&2; exit 2; }
else
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQV_FUZZ=ON -DQV_GUI=OFF -DQV_BENCH=OFF \
    -DQV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >/dev/null
fi
cmake --build "$build" -j"$jobs" --target fuzzers

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

status=0
shopt -s nullglob
for bin in "$build"/tools/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name="$(basename "$bin")"
  kept="$regressions/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$kept" "$corpus"

  inputs=("$kept"/*)
  files=()
  for f in "${inputs[@]}"; do [ -f "$f" ] && [ "$(basename "$f")" != README ] && files+=("$f"); done
  if [ "${#files[@]}" -gt 0 ]; then
    echo "== $name: replaying ${#files[@]} kept inputs"
    if ! "$bin" "${files[@]}" >"$build/$name.replay.log" 2>&1; then
      echo "$name: a kept input fails again (see $build/$name.replay.log)" >&2
      status=1
      continue
    fi
  fi

  echo "== $name: fuzzing for $secs s"
  if ! "$bin" -max_total_time="$secs" -print_final_stats=0 -artifact_prefix="$kept/" \
      -max_len=8192 "$corpus" "$kept" >"$build/$name.log" 2>&1; then
    echo "$name: finding kept in $kept (see $build/$name.log)" >&2
    tail -n 30 "$build/$name.log" >&2
    status=1
  fi
done
exit "$status"
