#!/usr/bin/env bash
# quorvel-cli.exe upgrades an emulated device across a lab's veth pair through wine's own
# wpcap.dll: -i names the one network card written into the prefix's registry,
# and the device's flash holds the image afterwards, though while the blocks are written the
# devices' end of the cable is down for 5 s (said when it goes and when it is back) and then
# the PC's interface is pulled out and put back. Before it, -i finds the device through
# every word adapters shows for the card. Wine runs wholly inside the lab's PC
# namespace, its server and services too: wine's adapter list, and with it the names
# "\Device\NPF_{GUID}" its wpcap.dll opens, is that of the namespace its services run in.
# The prefix is this test's own (WINEPREFIX), its server started and stopped here.
#
#   lab_upgrade_test.sh             makes the lab, runs the PC side in it, reads the flash
#   lab_upgrade_test.sh --pc-side   (inside the lab) wine's server, the card, the upgrade
source "$(dirname "$0")/wine_lib.sh"
readonly LAB=$(cd "$(dirname "$0")/../.." && pwd)/tools/lab
readonly SUCCESS="Aggiornamento riuscito !"
export WINEPREFIX=${WINEPREFIX:-$QV_WIN_BUILD/wineprefix-lab}


pc_side() {
  local image=$1 out=$2
  reg() { timeout -s KILL 60 "$WINE" reg "$@" </dev/null >/dev/null 2>&1; }
  # A server of this prefix started elsewhere would answer with the host's adapters.
  wineserver -k 2>/dev/null
  wineserver -p </dev/null >/dev/null 2>&1
  trap 'wineserver -k 2>/dev/null; rm -rf "$WORK"' EXIT
  # Without the .NET and HTML runtimes, which wine would offer to download in a window.
  if ! WINEDLLOVERRIDES="mscoree,mshtml=" timeout -s KILL 300 "$WINE" wineboot -i </dev/null \
    >/dev/null 2>&1; then
    fail "wine could not make its prefix in $WINEPREFIX"
    return
  fi
  # Wine names an interface's adapter after the interface's index.
  local guid
  guid=$(printf '{%08X-0000-0000-0000-4E6574446576}' "$(cat "/sys/class/net/$QV_LAB_IFACE/ifindex")")
  reg delete "$CARDS" /f
  reg add "$CARDS\\0" /v ServiceName /d "$guid" /f || fail "cannot write the registry"
  reg add "$CARDS\\0" /v Description /d "Lab PC end" /f

  RUNNER=(timeout -s KILL 180)
  local index
  index=$(cat "/sys/class/net/$QV_LAB_IFACE/ifindex")
  ERR=$out.adapters.err wine_cli adapters >"$out.adapters"
  expect_in "adapters: the card with its name and index" "$guid"$'\t'"$QV_LAB_IFACE"$'\t'"$index" \
    "$(cat "$out.adapters")"
  expect_in "adapters: the header" $'index\tdescription\tname\talias\tsystem index' \
    "$(cat "$out.adapters")"
  # Every word the list shows for the card: its index, description, GUID (also without the
  # braces and as the packet library names it), alias and the system's index.
  local by bare=${guid#\{}
  bare=${bare%\}}
  for by in 0 "Lab PC end" "$guid" "$bare" "\\Device\\NPF_$guid" "$QV_LAB_IFACE" "$index"; do
    ERR=$out.list.err wine_cli -i "$by" list >"$out.list"
    expect_eq "-i $by: the device ($(tail -n 2 "$out.list.err"))" ZK000001 "$(cat "$out.list")"
  done
  # The outer side pulls the interface out once the blocks are being written.
  # By the card's name: a fresh prefix may list the namespace's interfaces beside the card.
  ERR=$out.err wine_cli -i "$QV_LAB_IFACE" -y upgrade ZK000001 "$(winpath "$image")" >"$out.out"
  local status=$?
  expect_eq "upgrade: exit status ($(tail -n 3 "$out.err"))" 0 "$status"
  expect_eq "upgrade: final message" "$SUCCESS" "$(head -n 1 "$out.out")"
  expect_eq "upgrade: version read back" "ZK000001: 0105 -> 0201" "$(tail -n 1 "$out.out")"
  expect_in "upgrade: the link going down said" "the link is down on $QV_LAB_IFACE" "$(cat "$out.err")"
  expect_in "upgrade: the link coming back said" "the link is back on $QV_LAB_IFACE" "$(cat "$out.err")"
}

if [ "${1:-}" = --pc-side ]; then
  pc_side "$2" "$3"
  [ "$FAILURES" -eq 0 ]
  exit
fi

[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a lab"; exit 77; }
why=$("$LAB" check 2>&1) || { echo "SKIP: needs network namespaces: $why"; exit 77; }
readonly SIM=$QV_LINUX_BUILD/sim/veltra-sim IMAGE_TOOL=$QV_LINUX_BUILD/tests/lab/lab_image
for bin in "$SIM" "$IMAGE_TOOL"; do
  [ -x "$bin" ] || { echo "FAIL: not built: $bin" >&2; exit 1; }
done

readonly NAME="w$$-up"
trap '"$LAB" down --purge --name "$NAME" >/dev/null 2>&1; rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM
mkdir -p "$WORK/img"
readonly IMG=$WORK/img/r100-0201.bin
"$IMAGE_TOOL" "$IMG" --size 131072 --version 0201 >/dev/null || { echo "FAIL: lab_image" >&2; exit 1; }
"$LAB" up --name "$NAME" --sim "$SIM" --image-dir "$WORK/img" --dev 1:version=0105 \
  >"$WORK/up.log" 2>&1 || { echo "FAIL: tools/lab up: $(cat "$WORK/up.log")" >&2; exit 1; }
"$LAB" exec --name "$NAME" bash "$0" --pc-side "$IMG" "$WORK/pc" &
pc_pid=$!
replugged=0 pulled=0
for _ in $(seq 1200); do
  if [ "$pulled" = 0 ] && grep -qF "Aggiornamento in corso..." "$WORK/pc.err.raw" 2>/dev/null; then
    { "$LAB" link --name "$NAME" dev down && sleep 5 && "$LAB" link --name "$NAME" dev up; } \
      >"$WORK/pull.log" 2>&1 || fail "the cable: $(cat "$WORK/pull.log")"
    pulled=1
  fi
  if [ "$pulled" = 1 ] && grep -qF "the link is back" "$WORK/pc.err.raw" 2>/dev/null; then
    "$LAB" replug --name "$NAME" --after 3 --same-index >"$WORK/replug.log" 2>&1 ||
      fail "replug: $(cat "$WORK/replug.log")"
    replugged=1
    break
  fi
  kill -0 "$pc_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$pc_pid" || fail "the PC side"
[ "$replugged" = 1 ] || fail "the writes never began: $(head -c 500 "$WORK/pc.err" 2>/dev/null)"
# veltra-sim writes the flash on its way out.
"$LAB" down --name "$NAME" >/dev/null 2>&1
flash=${QV_LAB_ROOT:-/run/quorvel-lab}/$NAME/flash.bin
cmp -s "$IMG" "$flash" || fail "the flash is not the image: $(cmp "$IMG" "$flash" 2>&1 | head -n 1)"
finish
