#!/usr/bin/env bash
# The collection quorvel.firmware over a lab of sites (tools/lab-sites): four sites of three
# devices each, reached by ssh through each site's namespace, device 2 of site 2 refusing
# block 3. The collection is built and installed and its modules' documentation rendered;
# the sample playbook in check mode sends no start, write, verify or reset frame on any
# site's wire and says what it would write; the playbook writes every other device's flash
# equal to its image, fails site 2 naming that device's reason and keeps the two it did
# (its printed result giving each device's entry once);
# the same playbook again changes nothing. Bad arguments fail with the module's message.
source "$(dirname "$0")/lab_lib.sh"
lab_require
for tool in ansible-playbook ansible-galaxy ansible-doc tcpdump; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool" >&2; exit 1; }
done
readonly SITES_TOOL=$QV_REPO/tools/lab-sites
why=$("$SITES_TOOL" check 2>&1) || { echo "FAIL: $why" >&2; exit 1; }

readonly SITES=t$$
STATE=${QV_SITES_ROOT:-/run/quorvel-sites}/$SITES
PLAYBOOK=$QV_REPO/ansible/playbooks/upgrade_sites.yml
sites_cleanup() {
  "$SITES_TOOL" down --name "$SITES" >/dev/null 2>&1 || true
  lab_cleanup
}
trap sites_cleanup EXIT

export ANSIBLE_HOME=$WORK/ansible-home ANSIBLE_COLLECTIONS_PATH=$WORK/collections
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0

# ansible-core has no JSON output of its own: a callback keeps each task's result per host
# and the recap in $QV_RESULTS.
mkdir -p "$WORK/callbacks"
cat >"$WORK/callbacks/results.py" <<'PYEOF'
import json, os
from ansible.plugins.callback import CallbackBase

class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'results'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super().__init__()
        self.tasks = []

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.tasks.append({"task": {"name": task.get_name()}, "hosts": {}})

    def _keep(self, result, failed=False):
        self.tasks[-1]["hosts"][result._host.get_name()] = dict(result._result, failed=failed)

    def v2_runner_on_ok(self, result, **_):
        self._keep(result)

    def v2_runner_on_failed(self, result, **_):
        self._keep(result, failed=True)

    def v2_playbook_on_stats(self, stats):
        hosts = sorted(stats.processed.keys())
        doc = {"plays": [{"tasks": self.tasks}],
               "stats": {h: stats.summarize(h) for h in hosts}}
        with open(os.environ["QV_RESULTS"], "w") as f:
            json.dump(doc, f, default=str)
PYEOF
export ANSIBLE_CALLBACK_PLUGINS=$WORK/callbacks

# The collection: built, installed, its documentation rendered.
ansible-galaxy collection build "$QV_REPO/ansible" --output-path "$WORK" >"$WORK/build.log" 2>&1 ||
  { echo "FAIL: ansible-galaxy collection build: $(cat "$WORK/build.log")" >&2; exit 1; }
TARBALL=$WORK/quorvel-firmware-1.1.0.tar.gz
tar tzf "$TARBALL" >"$WORK/tarball.list"
for part in README.md LICENSE CHANGELOG.rst changelogs/changelog.yaml \
  tests/integration/targets/lab_sites/runme.sh; do
  grep -qx "$part" "$WORK/tarball.list" || fail "the collection's tarball has no $part"
done
ansible-galaxy collection install "$TARBALL" -p "$WORK/collections" >"$WORK/install.log" 2>&1 ||
  { echo "FAIL: ansible-galaxy collection install: $(cat "$WORK/install.log")" >&2; exit 1; }
for module in devices upgrade; do
  ansible-doc "quorvel.firmware.$module" >"$WORK/doc-$module.txt" 2>&1 ||
    fail "ansible-doc $module: $(cat "$WORK/doc-$module.txt")"
  for part in "QUORVEL.FIRMWARE.${module^^}" EXAMPLES "RETURN VALUES"; do
    expect_contains "ansible-doc $module" "$WORK/doc-$module.txt" "$part"
  done
  if grep -q -e WARNING -e ERROR "$WORK/doc-$module.txt"; then
    fail "ansible-doc $module: $(grep -e WARNING -e ERROR "$WORK/doc-$module.txt")"
  fi
done
expect_contains "ansible-doc upgrade: devices is required" "$WORK/doc-upgrade.txt" "= devices"

mkdir -p "$WORK/images"
IMG=$WORK/images/r100-0201.bin
image "$IMG" --model 0 --size 16384 --version 0201
"$SITES_TOOL" up --name "$SITES" --sites 4 --devices 3 --image-dir "$WORK/images" \
  --each version=0105 --dev 2:2:refuse-write=3:0x5 --cli "$CLI" >"$WORK/sites-up.log" 2>&1 ||
  { echo "FAIL: tools/lab-sites up: $(cat "$WORK/sites-up.log")" >&2; exit 1; }
export ANSIBLE_CONFIG=$STATE/ansible.cfg

site_lab_dir() { echo "${QV_LAB_ROOT:-/run/quorvel-lab}/$SITES-site$1"; }

play() {  # NAME ANSIBLE-PLAYBOOK-ARGS...: the run's JSON in $WORK/NAME.json, status in NAME.rc
  local name=$1
  shift
  QV_RESULTS=$WORK/$name.json ANSIBLE_CALLBACKS_ENABLED=results timeout 300 \
    ansible-playbook "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
}

# check_run NAME CASE: checks the results of the run NAME as the case CASE expects them.
check_run() {
  python3 - "$WORK/$1.json" "$2" <<'PYEOF'
import json, sys
doc, case = json.load(open(sys.argv[1])), sys.argv[2]
problems = []
def result(task, host):
    for play in doc["plays"]:
        for t in play["tasks"]:
            if t["task"]["name"] == task and host in t["hosts"]:
                return t["hosts"][host]
    return None
sites = ["site%d" % s for s in (1, 2, 3, 4)]
names = ["ZK000001", "ZK000002", "ZK000003"]
for site in sites:
    found = result("Find the devices of the site", site)
    if not found or [d["name"] for d in found.get("devices", [])] != names or \
            any(d["version"] != "0105" and case != "again" for d in found["devices"]) or \
            any((d["mac"], d["model"], d["image"], d["image_version"]) !=
                ("0a:4d:71:00:00:0%s" % d["name"][-1], "VELTRA R100", "r100-0201.bin", "0201")
                for d in found["devices"]) or \
            found["ansible_facts"]["quorvel_devices"] != found["devices"]:
        problems.append(f"{site}: devices: {found and found.get('devices')}")
    # The mark of site 2's device 2, which the first run left half-written.
    marked = [d["name"] for d in (found or {}).get("devices", []) if d.get("half_written")]
    if marked != (["ZK000002"] if case == "again" and site == "site2" else []):
        problems.append(f"{site}: half-written marks {marked}")
    up = result("Upgrade them", site)
    if up is None:
        problems.append(f"{site}: no upgrade result")
        continue
    stats = doc["stats"][site]
    if case == "check":
        want = [{"device": n, "before": "0105", "after": "0201", "image": "r100-0201.bin"}
                for n in names]
        if up.get("failed") or not up.get("changed") or up.get("would_write") != want or \
                up.get("done") != [] or "ZK000001: 0105" not in up["diff"]["before"] or \
                "ZK000003: 0201" not in up["diff"]["after"]:
            problems.append(f"{site}: check: {up}")
    elif case == "first" and site == "site2":
        f = up.get("failed_devices") or []
        done = [d["device"] for d in up.get("done", [])]
        if up.get("failed") is not True:
            problems.append(f"site2: the task did not fail: {up}")
        if len(f) != 1 or f[0]["device"] != "ZK000002" or f[0]["phase"] != "write" or \
                f[0]["block"] != 3 or f[0]["half_written"] is not True or \
                "block 4 of" not in f[0]["reason"]:
            problems.append(f"site2: failed: {f}")
        if done != ["ZK000001", "ZK000003"]:
            problems.append(f"site2: done: {done}")
        msg = up.get("msg", "")
        if "ZK000002" not in msg or "half-written" not in msg or "block 4," not in msg:
            problems.append(f"site2: msg: {msg}")
        if stats["failures"] != 1:
            problems.append(f"site2: stats {stats}")
        # Each device's entry once: in devices, not again in the document.
        if len(up.get("devices", [])) != 3 or "devices" in up.get("document", {}):
            problems.append(f"site2: the tool's document: {up.get('document')}")
    elif case == "first":
        done = up.get("done", [])
        if not up.get("changed") or up.get("failed") or stats["failures"] or \
                [(d["device"], d["before"], d["after"]) for d in done] != \
                [(n, "0105", "0201") for n in names]:
            problems.append(f"{site}: first: {up}")
        if up.get("document", {}).get("ok") is not True:
            problems.append(f"{site}: the tool's document: {up.get('document')}")
    elif case == "again":
        if stats["changed"] != 0:
            problems.append(f"{site}: again: changed {stats['changed']}")
        if site == "site2":
            # The refusing device still refuses; the two done are left alone.
            if up.get("current") != ["ZK000001", "ZK000003"] or \
                    [f["device"] for f in up.get("failed_devices", [])] != ["ZK000002"]:
                problems.append(f"site2: again: {up}")
        elif up.get("changed") or up.get("failed") or up.get("current") != names or \
                up.get("done") != []:
            problems.append(f"{site}: again: {up}")
if problems:
    print("  " + "\n  ".join(problems))
    sys.exit(1)
PYEOF
}

# Captures what each site's PC sends under our type fields, on the devices' end.
start_captures() {
  local s
  CAPTURES=()
  for s in 1 2 3 4; do
    ip netns exec "qvlab-$SITES-site$s-dev" tcpdump -Z root -U --immediate-mode -i lab1 \
      -w "$WORK/check-site$s.pcap" \
      "ether src 02:51:56:4c:00:01 and (ether[12:2] = 0 or ether[12:2] = 0x8888)" \
      2>"$WORK/check-site$s.tcpdump" &
    CAPTURES+=($!)
  done
  for s in 1 2 3 4; do
    for _ in $(seq 100); do
      grep -q "listening on" "$WORK/check-site$s.tcpdump" && break
      sleep 0.05
    done
  done
}

stop_captures() {
  local pid
  sleep 0.3
  for pid in "${CAPTURES[@]}"; do kill -TERM "$pid"; done
  for pid in "${CAPTURES[@]}"; do wait "$pid"; done
}

# Check mode: what would be written, and nothing but search and identity frames sent.
start_captures
play check --check --diff "$PLAYBOOK"
stop_captures
expect_eq "check: status" 0 "$(cat "$WORK/check.rc")"
check_run check check || fail "check: the run (above); $(tail -n 5 "$WORK/check.out" "$WORK/check.err")"
for s in 1 2 3 4; do
  frames=$(tcpdump -r "$WORK/check-site$s.pcap" 2>/dev/null | wc -l)
  others=$(tcpdump -r "$WORK/check-site$s.pcap" 'ether[14:2] != 0' 2>/dev/null | wc -l)
  [ "$frames" -gt 0 ] || fail "check: site $s: no frame captured (the search must be seen)"
  expect_eq "check: site $s: frames other than identify" 0 "$others"
  [ ! -e "$(site_lab_dir "$s")/flash.bin.0a4d71000001" ] || fail "check: site $s: a flash dump"
done

# The upgrade: every device but the refusing one written; site 2 fails with its reason.
# A pace and a limit of sessions, to have them reach the tool.
play first --diff -e quorvel_pace_ms=10 -e quorvel_jobs=2 "$PLAYBOOK"
expect_eq "first: status (a host failed)" 2 "$(cat "$WORK/first.rc")"
check_run first first || fail "first: the run (above); $(tail -n 5 "$WORK/first.out" "$WORK/first.err")"
for s in 1 2 3 4; do
  for k in 1 2 3; do
    [ "$s$k" = 22 ] && continue
    expect_same_file "first: site $s device $k" "$IMG" \
      "$(printf '%s/flash.bin.0a4d710000%02x' "$(site_lab_dir "$s")" "$k")"
  done
done
expect_contains "first: site 1's history" "$STATE/site1/state/quorvel/history.jsonl" \
  '"device":"ZK000003"'
# The failed host as ansible-playbook prints it: each device's entry once (its session id
# appears once), nothing of them again in the tool's document.
python3 - "$WORK/first.out" >"$WORK/first.printed" 2>&1 <<'PYEOF' ||
import json, sys
text = open(sys.argv[1]).read()
mark = "fatal: [site2]: FAILED! => "
at = text.find(mark)
if at < 0:
    sys.exit("no failure printed for site2")
start = at + len(mark)
result, end = json.JSONDecoder().raw_decode(text, start)
printed = text[start:end]
sessions = [d.get("session") for d in result.get("devices", [])]
if len(sessions) != 3 or not all(sessions):
    sys.exit("devices: %s" % sessions)
twice = [s for s in sessions if printed.count(s) != 1]
if twice:
    sys.exit("printed more than once: %s" % twice)
print("%d bytes" % len(printed))
PYEOF
  fail "first: site 2's printed failure: $(cat "$WORK/first.printed")"

# The same playbook again: nothing written.
play again "$PLAYBOOK"
check_run again again || fail "again: the run (above); $(tail -n 5 "$WORK/again.out" "$WORK/again.err")"

# Check mode with one image, against the devices as the runs left them (site 2's device 2
# half-written at 0105, every other device at 0201), each case on a site of its own. The
# plan is the tool's: site 2's half-written device is written whatever it claims.
mkdir -p "$WORK/other"
OLD=$WORK/other/r100-0105.bin
M200=$WORK/other/m200-0300.bin
image "$OLD" --model 0 --size 16384 --version 0105
image "$M200" --model 1 --size 16384 --version 0300
DIGEST=$(sha256sum "$IMG" | cut -d' ' -f1)
# site | arguments | changed | would_write | current | failed devices | text in the result
readonly CHECKS=(
  "site1|devices=all image=$IMG sha256=$DIGEST|false||ZK000001 ZK000002 ZK000003||"
  "site3|devices=zk000002,0A-4D-71-00-00-03 image=$IMG reinstall=true|true|ZK000002:0201>0201 ZK000003:0201>0201|||"
  "site4|devices=all image=$OLD|failed|||ZK000001 ZK000002 ZK000003|older than the device's 0201 (allow_older writes it)"
  "site2|devices=all image=$OLD allow_older=true|true|ZK000001:0201>0105 ZK000002:0105>0105 ZK000003:0201>0105|||"
  "site1|devices=all image=$M200|failed|||ZK000001 ZK000002 ZK000003|not for the hardware of ZK000001"
  "site3|devices=ZK000001,ZK000009 image=$IMG|failed||ZK000001|ZK000009|ZK000009 did not answer the identity query"
  "site4|devices=all image=$IMG sha256=$(printf '0%.0s' $(seq 64))|failed||||its SHA-256 is $DIGEST"
)
check_case() {  # N ROW
  local n=$1 site args
  IFS='|' read -r site args _ <<<"$2"
  ansible "$site" --check -o -m quorvel.firmware.upgrade \
    -a "$args cli=$CLI interface=lab0" >"$WORK/case$n.out" 2>&1
  python3 - "$WORK/case$n.out" "$2" <<'PYEOF'
import json, sys
text, row = open(sys.argv[1]).read(), sys.argv[2].split("|")
_, _, changed, would, current, failed, phrase = row
head, _, body = text.partition(" => ")
try:
    r = json.loads(body)
except ValueError:
    print(f"  {row[1]}: no result: {text[:2000]}")
    sys.exit(1)
problems = []
state = "failed" if "FAILED" in head else str(bool(r.get("changed"))).lower()
if state != changed:
    problems.append(f"{state}, not {changed}")
got = " ".join(f"{w['device']}:{w['before']}>{w['after']}" for w in r.get("would_write", []))
if got != would:
    problems.append(f"would_write '{got}', not '{would}'")
if " ".join(r.get("current", [])) != current:
    problems.append(f"current {r.get('current')}")
if " ".join(f["device"] for f in r.get("failed_devices", [])) != failed:
    problems.append(f"failed_devices {r.get('failed_devices')}")
if phrase and phrase not in json.dumps(r):
    problems.append(f"no '{phrase}' in {r.get('msg')}")
if problems:
    print(f"  {row[1]}: " + "; ".join(problems))
    sys.exit(1)
PYEOF
}
# One search at a time on a site's wire: four cases at once, one per site.
for ((first = 0; first < ${#CHECKS[@]}; first += 4)); do
  jobs_of_wave=()
  for ((n = first; n < first + 4 && n < ${#CHECKS[@]}; n++)); do
    check_case "$n" "${CHECKS[$n]}" >"$WORK/case$n.problems" 2>&1 &
    jobs_of_wave+=("$n:$!")
  done
  for job in "${jobs_of_wave[@]}"; do
    wait "${job#*:}" || fail "check case ${job%%:*}: $(cat "$WORK/case${job%%:*}.problems")"
  done
done

# Arguments checked before anything runs (on a site: the tool never runs outside one).
# arguments | what the failure says
readonly BAD=(
  "devices=all|one of the following is required: images, image"
  "devices=all images=$WORK/images image=$IMG|mutually exclusive: images|image"
  "devices=all image=$IMG sha256=12ab|sha256: 64 hex digits expected"
  "devices=all images=$WORK/images sha256=$(printf 'a%.0s' $(seq 64))|required by 'sha256': image"
  "devices=ZK000001,all images=$WORK/images|all stands alone"
  "devices=all images=$WORK/images reinstall=maybe|reinstall"
  "devices=all images=$WORK/nowhere|images: no folder"
  "images=$WORK/images|missing required arguments: devices"
)
for row in "${BAD[@]}"; do
  args=${row%%|*}
  ansible site1 -m quorvel.firmware.upgrade -a "$args cli=$CLI interface=lab0" \
    >"$WORK/bad.out" 2>&1
  rc=$?
  [ "$rc" -ne 0 ] || fail "bad arguments '$args' accepted"
  expect_contains "bad arguments '$args'" "$WORK/bad.out" "${row#*|}"
done

lab_finish
