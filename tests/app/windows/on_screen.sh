#!/usr/bin/env bash
# on_screen.sh WIDTHxHEIGHT COMMAND...: runs COMMAND on an X display of its own of that size
# (Xvfb, no window manager) and ends the display after it; COMMAND's status is the script's.
set -u
size=$1
shift
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb" >&2; exit 77; }
tmp=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 "${size}x24" -nolisten tcp 5>"$tmp/display" 2>"$tmp/xvfb.err" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && grep -q '^[0-9]' "$tmp/display" && break
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$tmp/display") "$@"
