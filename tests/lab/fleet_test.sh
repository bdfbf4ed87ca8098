#!/usr/bin/env bash
# quorvel-cli upgrade --all and upgrade DEV1,DEV2,... FILE against eight devices served by
# one veltra-sim: every device done with its flash equal to the image; one device refusing
# a block and one whose image is older, with the other six still done, exit 1 and the two
# named in the summary and the JSON; a listed set with FILE and no search; the older image
# upgraded with --yes.
source "$(dirname "$0")/lab_lib.sh"
lab_require

mkdir -p "$WORK/images"
IMG="$WORK/images/r100-0201.bin"
image "$IMG" --model 0 --size 16384 --version 0201

lab_up walk --image-dir "$WORK/images" --devices 8 --each version=0105
lab_up mixed --image-dir "$WORK/images" --devices 8 --each version=0105 \
  --dev 3:refuse-write=3:0x5 --dev 5:version=0300

flash_of() {  # TAG K: device K's flash dump
  printf '%s/flash.bin.0a4d710000%02x' "$(lab_dir "$1")" "$2"
}

run() {  # TAG NAME ARGS...: quorvel-cli in the images folder, output in $WORK/NAME.*
  local tag=$1 name=$2
  shift 2
  cli "$tag" -C "$WORK/images" "$@" </dev/null >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

every_device_by_the_walk() {
  run walk all upgrade --all
  expect_eq "all: status" 0 "$(cat "$WORK/all.rc")"
  local k
  for k in 1 2 3 4 5 6 7 8; do
    expect_contains "all: summary of device $k" "$WORK/all.out" \
      "ZK00000$k  0105 -> 0201  done"
    expect_same_file "all: flash of device $k" "$IMG" "$(flash_of walk "$k")"
  done
}

refusals_do_not_disturb_the_others() {
  run mixed mixed --json upgrade --all "$IMG"
  expect_eq "mixed: status" 1 "$(cat "$WORK/mixed.rc")"
  python3 - "$WORK/mixed.out" <<'PYEOF' || fail "mixed: the JSON document (above)"
import json, sys
doc = json.load(open(sys.argv[1]))
devices = {d["device"]: d for d in doc["devices"]}
problems = []
if doc["ok"] is not False or len(devices) != 8:
    problems.append(f"ok {doc['ok']}, {len(devices)} devices")
for name, d in devices.items():
    if name == "ZK000003":
        if d["outcome"] != "failed" or d["ok"] or not d["message"].startswith("Aggiornamento fallito"):
            problems.append(f"{name}: {d}")
    elif name == "ZK000005":
        if d["outcome"] != "refused" or d["ok"] or "older" not in d["message"]:
            problems.append(f"{name}: {d}")
    elif d["outcome"] != "done" or not d["ok"] or not d["confirmed"] or d["versionAfter"] != "0201":
        problems.append(f"{name}: {d}")
if problems:
    print("  " + "\n  ".join(problems))
    sys.exit(1)
PYEOF
  local k
  for k in 1 2 4 6 7 8; do
    expect_same_file "mixed: flash of device $k" "$IMG" "$(flash_of mixed "$k")"
  done
  expect_contains "mixed: the older image refused without a terminal" "$WORK/mixed.err" \
    "ZK000005: the image's version 0201 is older than the device's 0300"

  # Listed devices with FILE: no search; --yes takes the older image.
  # ZK000005 named twice is upgraded once; ZK000006, done above, is not written again.
  run mixed listed upgrade --yes 0a:4d:71:00:00:05,ZK000006,zk000005 "$IMG"
  expect_eq "listed: status" 0 "$(cat "$WORK/listed.rc")"
  expect_eq "listed: summary" "ZK000005  0300 -> 0201  done
ZK000006  0201  already runs the image's version" "$(cat "$WORK/listed.out")"
  if grep -q "Searching" "$WORK/listed.err"; then fail "listed: a search ran"; fi
  expect_same_file "listed: flash of device 5" "$IMG" "$(flash_of mixed 5)"
}

lab_spawn walk every_device_by_the_walk
lab_spawn mixed refusals_do_not_disturb_the_others
lab_wait_all
lab_finish
