#!/usr/bin/env bash
# quorvel-cli list --long across a veth pair: one line per device with its MAC, model,
# version and, in a folder with images, the image the catalogue walk chooses ("None" for a
# device none suits); the same fields with --json; and in a folder without images no walk.
source "$(dirname "$0")/lab_lib.sh"
lab_require

mkdir -p "$WORK/images" "$WORK/r100" "$WORK/empty"
image "$WORK/images/a-r100.bin" --model 0 --version 0201
image "$WORK/images/b-m200.bin" --model 1 --version 0300
cp "$WORK/images/a-r100.bin" "$WORK/r100/r100-0201.bin"
# Device 1 has the R100's identity, device 2 the M200's.
lab_up long --image-dir "$WORK/images" --dev 1:version=0105 --dev 2:version=0200

run() {  # NAME DIR ARGS...: quorvel-cli -C DIR ARGS, output in $WORK/NAME.{out,err,rc}
  local name=$1 dir=$2
  shift 2
  cli long -C "$dir" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}
run walk "$WORK/r100" list --long
run walk-json "$WORK/r100" --json list -l
run no-images "$WORK/empty" list --long
for name in walk walk-json no-images; do
  expect_eq "$name: status" 0 "$(cat "$WORK/$name.rc")"
done

tab=$'\t'
expect_eq "list --long with images" \
  "ZK000001${tab}0a:4d:71:00:00:01${tab}VELTRA R100${tab}0105${tab}r100-0201.bin
ZK000002${tab}0a:4d:71:00:00:02${tab}VELTRA M200${tab}0200${tab}None" "$(cat "$WORK/walk.out")"
expect_eq "list --long without images" \
  "ZK000001${tab}0a:4d:71:00:00:01${tab}VELTRA R100${tab}0105
ZK000002${tab}0a:4d:71:00:00:02${tab}VELTRA M200${tab}0200" "$(cat "$WORK/no-images.out")"
[ -f "$WORK/empty/Bin.id" ] && fail "a catalogue written in a folder without images"

python3 - "$WORK/walk-json.out" <<'PYEOF' || fail "list --long --json (above)"
import json, sys
doc = json.load(open(sys.argv[1]))
want = [
    {"name": "ZK000001", "mac": "0a:4d:71:00:00:01", "type": "0x0000",
     "model": "VELTRA R100", "version": "0105", "halfWritten": False, "image": "r100-0201.bin"},
    {"name": "ZK000002", "mac": "0a:4d:71:00:00:02", "type": "0x0000",
     "model": "VELTRA M200", "version": "0200", "halfWritten": False, "image": None},
]
if doc.get("ok") is not True or doc.get("devices") != want:
    print(f"  got {doc}")
    sys.exit(1)
PYEOF
lab_finish
