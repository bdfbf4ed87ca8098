#!/bin/bash
# quorvel --help and --version print and exit 0 with no display at all: no window system is
# started, no adapter bound.
set -u
bin="${QV_BUILD_DIR:?}/app/quorvel"
fail() { echo "FAIL: $*" >&2; exit 1; }

run() { env -u DISPLAY -u WAYLAND_DISPLAY "$bin" "$@" 2>&1; }

out=$(run --help) || fail "--help exited $?: $out"
[[ "$out" == "Usage: quorvel [--demo] [FILE]"* ]] || fail "--help printed: $out"
out=$(run --demo -h) || fail "--demo -h exited $?: $out"
[[ "$out" == Usage:* ]] || fail "-h printed: $out"
out=$(run --version) || fail "--version exited $?: $out"
[[ "$out" == "quorvel 2.02" ]] || fail "--version printed: $out"
out=$(run -V --help) || fail "-V --help exited $?"
[[ "$out" == "quorvel 2.02" ]] || fail "the first option does not win: $out"
echo PASS
