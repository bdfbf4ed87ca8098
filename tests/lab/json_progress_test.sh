#!/usr/bin/env bash
# quorvel-cli in a lab as scripts and logs see it: --json documents of list, identity, info
# and upgrade (with the version read back); the countdown and the progress as plain lines
# when standard error is no terminal; and the one-line permission message for a user
# without the capability.
source "$(dirname "$0")/lab_lib.sh"
lab_require

IMG=$WORK/r100-0201.bin
image "$IMG" --size 16384 --version 0201
lab_up json --image-dir "$WORK" --dev 1:version=0105

run() {  # NAME ARGS...: quorvel-cli on the lab, output in $WORK/NAME.{out,err}, status .rc
  local name=$1
  shift
  cli json "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

run list-json --json list
run identity-json --json identity ZK000001
run info-json --json info "$IMG"
run list-plain list
run upgrade-plain upgrade ZK000001 "$IMG"
# The device runs the image's version by now: only --reinstall writes it again.
run upgrade-json --json --reinstall upgrade ZK000001 "$IMG"
for name in list-json identity-json info-json list-plain upgrade-plain upgrade-json; do
  expect_eq "$name: status" 0 "$(cat "$WORK/$name.rc")"
done

# The documents, and what each must say; 16 KiB is 32 blocks, so 32 writes, 32 verifies,
# the start and the reset.
python3 - "$WORK" <<'EOF' || fail "the --json documents (above)"
import json, sys
work = sys.argv[1]
errors = []
def doc(name):
    try:
        with open(f"{work}/{name}.out") as f:
            return json.load(f)
    except Exception as e:
        errors.append(f"{name}: not one JSON document: {e}")
        return None
def check(name, what, ok):
    if not ok:
        errors.append(f"{name}: {what}")
d = doc("list-json")
if d is not None:
    devs = d.get("devices", [])
    check("list", f"devices {devs}", len(devs) == 1 and devs[0].get("name") == "ZK000001"
          and devs[0].get("mac") == "0a:4d:71:00:00:01" and devs[0].get("type") == "0x0000")
d = doc("identity-json")
if d is not None:
    ident = d.get("identity", {})
    check("identity", f"document {d}", d.get("device") == "ZK000001"
          and ident.get("version") == "0105" and ident.get("boardCode") == "523130300001")
d = doc("info-json")
if d is not None:
    lines = d.get("lines", [])
    check("info", f"lines {lines}", len(lines) == 13
          and any(l.startswith("Version : 0201") for l in lines))
d = doc("upgrade-json")
if d is not None:
    check("upgrade", f"document {d}", d.get("ok") is True and d.get("result") == 0
          and d.get("framesSent") == 66 and isinstance(d.get("seconds"), (int, float))
          and d.get("seconds") > 0 and d.get("versionAfter") == "0201"
          and d.get("confirmed") is True)
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
EOF

# Standard error is a file here: plain lines, nothing redrawn in place.
for name in list-plain upgrade-plain; do
  if grep -q $'\r' "$WORK/$name.err"; then fail "$name: carriage returns on a non-terminal"; fi
done
python3 - "$WORK" <<'EOF' || fail "the progress lines (above)"
import re, sys
work = sys.argv[1]
errors = []
# The device answers under 0x0000: one round of six seconds, counted down to its end.
counts = [int(m.group(1)) for m in
          (re.search(r"0x0000: (\d+) s left", l) for l in open(f"{work}/list-plain.err")) if m]
if not counts or counts[0] != 6 or counts != sorted(counts, reverse=True) or len(counts) < 5:
    errors.append(f"countdown: {counts}")
if "0x8888" in open(f"{work}/list-plain.err").read():
    errors.append("countdown: a second round although the device answered")
# One figure over the writes and the verifies: a line at each phase and every 10 %, rising
# to 99 at the reset and 100 once the device has reset.
lines = [l for l in open(f"{work}/upgrade-plain.err").read().splitlines() if "] " in l]
percents = [int(re.search(r"\] (\d+) %", l).group(1)) for l in lines]
if percents != sorted(percents) or percents[-1] != 100 or not 10 <= len(lines) <= 16:
    errors.append(f"upgrade: percentages {percents}")
if not any(l.startswith("Reseting Target") for l in lines):
    errors.append("upgrade: no reset line")
# The bytes are the image's own, of the phase: a 16 KiB image ends verified, not at 32 KiB.
if "verified 16.0 of 16.0 KiB" not in lines[-1] if lines else True:
    errors.append(f"upgrade: last line {lines[-1:]}")
for e in errors:
    print("  " + e)
sys.exit(1 if errors else 0)
EOF

# Without the capability: as nobody, from a folder nobody may read.
mkdir -m 755 "$WORK/bin"
chmod 711 "$WORK"
cp "$CLI" "$WORK/bin/quorvel-cli"
on_pc json setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "$WORK/bin/quorvel-cli" -i lab0 list >"$WORK/noperm.out" 2>"$WORK/noperm.err"
expect_eq "without permission: status" 3 "$?"
expect_contains "without permission: message" "$WORK/noperm.err" \
  "setcap cap_net_raw=ep"
lab_finish
