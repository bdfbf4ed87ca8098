#!/usr/bin/env bash
# Many sites through Ansible against one site alone, in the same run: a lab of sites
# (tools/lab-sites, S sites of D devices each, a 256 KiB image, the default pace). First one
# site's `quorvel-cli upgrade --all` alone, run in that site's namespace (the other sites
# idle); then a playbook of quorvel.firmware.upgrade (devices: all, reinstall: true, so the
# first site is written again and every site does the same work), first over that site alone
# (what Ansible adds to one site), then over every site with --forks S. Every wall time
# includes the search. Every flash must equal the image.
# Goal: the playbook's wall time over every site <= 1.3 x the one site's alone.
#
#   bench/ansible_bench.sh [--sites 10] [--devices 10] [--runs N]
#   (root; QV_BUILD_DIR names the build; needs ansible-core, sshd and socat:
#   tools/install_sshd_quietly.sh)
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$REPO/build}
SITES_TOOL=$REPO/tools/lab-sites
LAB=$REPO/tools/lab
CLI=$QV_BUILD_DIR/cli/quorvel-cli
sites=10
devices=10
runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --sites) sites=$2; shift 2 ;;
    --devices) devices=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: bench/ansible_bench.sh [--sites N] [--devices N] [--runs N]" >&2; exit 2 ;;
  esac
done
"$SITES_TOOL" check >/dev/null
NAME=ab$$
STATE=${QV_SITES_ROOT:-/run/quorvel-sites}/$NAME
LAB_ROOT=${QV_LAB_ROOT:-/run/quorvel-lab}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-ansible-bench.XXXXXX")
cleanup() {
  "$SITES_TOOL" down --name "$NAME" >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir "$WORK/img"
IMAGE=$WORK/img/image.bin
"$QV_BUILD_DIR/tests/lab/lab_image" "$IMAGE" --size 262144 --version 0201 --segment 1000 \
  >/dev/null
export ANSIBLE_HOME=$WORK/ansible-home ANSIBLE_COLLECTIONS_PATH=$WORK/collections
export ANSIBLE_NOCOLOR=1
ansible-galaxy collection build "$REPO/ansible" --output-path "$WORK" >/dev/null
ansible-galaxy collection install "$WORK"/quorvel-firmware-*.tar.gz -p "$WORK/collections" \
  >/dev/null 2>&1
cat >"$WORK/upgrade.yml" <<'EOF'
- hosts: sites
  gather_facts: false
  tasks:
    - quorvel.firmware.upgrade:
        cli: "{{ quorvel_cli }}"
        interface: "{{ quorvel_interface }}"
        images: "{{ quorvel_images }}"
        devices: all
        reinstall: true
EOF

now() { date +%s.%N; }

flash_check() {
  local s k bad=0
  for ((s = 1; s <= sites; s++)); do
    for ((k = 1; k <= devices; k++)); do
      cmp -s "$IMAGE" "$(printf '%s/%s-site%d/flash.bin.0a4d710000%02x' "$LAB_ROOT" "$NAME" \
        "$s" "$k")" || { echo "bench: site $s device $k: flash differs" >&2; bad=1; }
    done
  done
  return "$bad"
}

for ((r = 1; r <= runs; r++)); do
  "$SITES_TOOL" up --name "$NAME" --sites "$sites" --devices "$devices" \
    --image-dir "$WORK/img" --each version=0105 --cli "$CLI" >/dev/null
  export ANSIBLE_CONFIG=$STATE/ansible.cfg
  t0=$(now)
  "$LAB" exec --name "$NAME-site1" env XDG_STATE_HOME="$STATE/site1/state" \
    QUORVEL_STORE_DIR="$STATE/site1/store" \
    "$CLI" -i lab0 --json -q -C "$STATE/site1/images" upgrade --all >"$WORK/alone.json" \
    2>"$WORK/alone.err" || { echo "bench: the site's upgrade failed:" >&2; tail "$WORK/alone.err" >&2; exit 1; }
  t1=$(now)
  ansible-playbook --limit site1 "$WORK/upgrade.yml" >"$WORK/play1.out" 2>&1 ||
    { echo "bench: the playbook failed:" >&2; tail -n 20 "$WORK/play1.out" >&2; exit 1; }
  t2=$(now)
  ansible-playbook --forks "$sites" "$WORK/upgrade.yml" >"$WORK/play.out" 2>&1 ||
    { echo "bench: the playbook failed:" >&2; tail -n 20 "$WORK/play.out" >&2; exit 1; }
  t3=$(now)
  flash_check
  python3 - "$t0" "$t1" "$t2" "$t3" "$sites" "$devices" "$WORK/alone.json" <<'PY'
import json, sys
t0, t1, t2, t3 = map(float, sys.argv[1:5])
sites, devices = int(sys.argv[5]), int(sys.argv[6])
doc = json.load(open(sys.argv[7]))
assert doc["ok"] and len(doc["devices"]) == devices, doc
alone, one, play = t1 - t0, t2 - t1, t3 - t2
print(f"{sites} sites x {devices} devices: one site alone {alone:.2f} s | playbook, one site "
      f"{one:.2f} s ({one / alone:.3f}) | playbook, {sites} sites {play:.2f} s, ratio "
      f"{play / alone:.3f}  (flash: all equal)")
PY
  "$SITES_TOOL" down --name "$NAME" >/dev/null
done
