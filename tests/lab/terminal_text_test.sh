#!/usr/bin/env bash
# Text from a device and from a folder reaches the terminal escaped, never obeyed: a device
# whose model text holds ESC [31m, the 8-bit CSI (0x9B), a line feed and a tab, and images
# whose names and model text hold escapes. list --long, match -v, info, an upgrade and
# history print no control byte and keep each line's columns; --json keeps the texts exact.
source "$(dirname "$0")/lab_lib.sh"
lab_require

mkdir -p "$WORK/images"
readonly NEW=$'new\x1b[2J\x9b.bin'          # the walk's choice: the newest
readonly OLD=$'old\x1b]0;owned\x07.bin'     # passed over: a title set, ended by BEL
image "$WORK/images/$NEW" --size 4096 --version 0201 --text $'\x1b[2J'
image "$WORK/images/$OLD" --size 4096 --version 0110
# The device takes the first image's record, then a model text of its own.
lab_up esc --image-dir "$WORK/images" --devices 1 --dev $'1:version=0105,text=\x1b[31m\x9b\n\tX'

run() {  # NAME ARGS...: quorvel-cli -C images ARGS, output in $WORK/NAME.{out,err,rc}
  local name=$1
  shift
  cli esc -C "$WORK/images" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

# Each byte a terminal would obey: every text here is ASCII but for what must be escaped,
# and U+FFFD, which the history keeps for a byte that is not UTF-8.
expect_no_raw_bytes() {  # NAME: its .out and .err
  python3 - "$WORK/$1.out" "$WORK/$1.err" <<'PYEOF' || fail "$1: a control byte went out raw"
import sys
bad = False
for path in sys.argv[1:]:
    data = open(path, "rb").read().replace("\ufffd".encode(), b"?")
    for i, b in enumerate(data):
        if not (0x20 <= b < 0x7F or b in (9, 10)):
            print(f"  {path}: byte {b:#04x} at {i}: {data[max(0, i - 24):i + 24]!r}")
            bad = True
            break
sys.exit(1 if bad else 0)
PYEOF
}

run list list --long
run list-json --json list --long
run match -v match ZK000001
run info info "$NEW"
run upgrade --pace-ms 0 upgrade --all
run history history
for name in list list-json match info upgrade history; do
  expect_eq "$name: status" 0 "$(cat "$WORK/$name.rc")"
done
for name in list match info upgrade history; do expect_no_raw_bytes "$name"; done

tab=$'\t'
expect_eq "list --long: one line, five columns" \
  "ZK000001${tab}0a:4d:71:00:00:01${tab}"'\x1b[31m\xc2\x9b\x0a\x09X'"${tab}0105${tab}"'new\x1b[2J\x9b.bin' \
  "$(cat "$WORK/list.out")"
expect_eq "match: the file, the versions" \
  'new\x1b[2J\x9b.bin'$'\n'"0105"$'\n'"0201" "$(cat "$WORK/match.out")"
expect_contains "match -v: the choice" "$WORK/match.err" 'chose new\x1b[2J\x9b.bin (0201)'
expect_contains "match -v: the one passed over" "$WORK/match.err" \
  'passed over old\x1b]0;owned\x07.bin (0110)'
expect_contains "info: the model" "$WORK/info.out" 'Model : \x1b[2J'
expect_contains "upgrade: the choice" "$WORK/upgrade.err" 'chose new\x1b[2J\x9b.bin (0201)'
expect_contains "history: the image" "$WORK/history.out" \
  "${tab}0105 -> 0201${tab}"'new\x1b[2J'$'\xef\xbf\xbd''.bin'"${tab}done"

# The documents keep every text as the device and the folder gave it (a byte that is not
# UTF-8 becomes U+FFFD in JSON).
python3 - "$WORK/list-json.out" <<'PYEOF' || fail "list --long --json (above)"
import json, sys
device = json.load(open(sys.argv[1]))["devices"][0]
want = {"model": "\x1b[31m\u009b\n\tX", "image": "new\x1b[2J\ufffd.bin"}
got = {k: device.get(k) for k in want}
if got != want:
    print(f"  got {got!r}")
    sys.exit(1)
PYEOF
lab_finish
