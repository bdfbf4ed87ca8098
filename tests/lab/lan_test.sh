#!/usr/bin/env bash
# A whole LAN: 250 devices served by one veltra-sim on one wire, every one of them found
# by list (their answers to each broadcast come as one burst, four times what the port keeps
# queued).
source "$(dirname "$0")/lab_lib.sh"
lab_require

lab_up seg --devices 250
cli seg list </dev/null >"$WORK/list.out" 2>"$WORK/list.err"
expect_eq "list: status" 0 "$?"
expect_eq "list: every device, in order" "$(for k in $(seq 250); do printf 'ZK0000%02X\n' "$k"; done)" \
  "$(cat "$WORK/list.out")"
lab_finish
