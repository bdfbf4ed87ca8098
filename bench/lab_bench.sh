# Shared by the lab benchmarks (sourced, not run): the build's programs, a work folder and a
# lab name of this run, a capture of the PC's start and reset frames on the devices' end,
# and the flash check. Everything it starts runs inside the run's own lab and is stopped on
# exit, the lab with it.
#
# The sourcing script sets BENCH (a short word for its names) before sourcing, and calls
# as_member for a run through the opener.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$REPO/build}
LAB=$REPO/tools/lab
CLI=$QV_BUILD_DIR/cli/quorvel-cli
MEASURE=$REPO/bench/measure.py
PC_MAC=02:51:56:4c:00:01
NAME=$BENCH-$$
PC_NS=qvlab-$NAME-pc
DEV_NS=qvlab-$NAME-dev
STATE=${QV_LAB_ROOT:-/run/quorvel-lab}/$NAME
"$LAB" check >/dev/null
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-$BENCH-bench.XXXXXX")
# The lab's devices have real devices' addresses: their sessions stay out of this PC's record.
export QUORVEL_STORE_DIR=$WORK/store
BG_PIDS=()
MEMBER_GROUP=""
bench_cleanup() {
  local pid
  for pid in "${BG_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$LAB" down --purge --name "$NAME" >/dev/null 2>&1 || true
  rm -rf "$WORK"
  [ -z "$MEMBER_GROUP" ] || groupdel "$MEMBER_GROUP" 2>/dev/null || true
}
trap bench_cleanup EXIT

# As a member of the opener's group (--member): quorvel-cli runs as nobody in a group of the
# run's own, beside a copy of the build's opener given that group, mode 0750 and
# cap_net_raw, so that its frames go through the opener's relay. AS_USER is what a command
# line puts before the tool (empty for root); the tool's CPU then includes the relay's, its
# child.
AS_USER=()
as_member() {
  MEMBER_GROUP=qvbench$$
  groupadd --system "$MEMBER_GROUP"
  chmod 711 "$WORK"
  mkdir -p "$WORK/bin" "$WORK/home"
  chown nobody "$WORK/home"
  cp "$CLI" "$WORK/bin/quorvel-cli"
  cp "$QV_BUILD_DIR/wire_opener/quorvel-wire" "$WORK/bin/quorvel-wire"
  chgrp "$MEMBER_GROUP" "$WORK/bin/quorvel-wire"
  chmod 0750 "$WORK/bin/quorvel-wire"
  setcap cap_net_raw=ep "$WORK/bin/quorvel-wire"
  CLI=$WORK/bin/quorvel-cli
  AS_USER=(setpriv --reuid=nobody --regid=nogroup
           --groups="$(getent group "$MEMBER_GROUP" | cut -d: -f3)"
           env HOME="$WORK/home" XDG_STATE_HOME="$WORK/home/state")
}

# The name of lab device k (1 = first), as quorvel-cli spells it.
device_name() { printf 'ZK0000%02X' "$1"; }

# A fresh lab of K devices running version 0105, each with the identity of IMAGE's folder.
lab_up() {
  "$LAB" up --name "$NAME" --devices "$1" --image-dir "$(dirname "$2")" --each version=0105 \
    >/dev/null
}

# Stops the emulator (which writes the flash dumps) and removes the lab's namespaces.
lab_down() { "$LAB" down --name "$NAME" >/dev/null; }

# Starts a capture of the PC's start and reset frames into FILE on the devices' end; returns
# once it listens.
capture_start() {
  local file=$1
  ip netns exec "$DEV_NS" tcpdump -i lab1 -Z root --immediate-mode -U -s 32 -w "$file" \
    "(ether[12:2] = 0 or ether[12:2] = 0x8888) and ether src $PC_MAC and" \
    "(ether[14:2] = 0x0100 or ether[14:2] = 0x0300)" 2>"$file.log" &
  CAPTURE=$!
  BG_PIDS+=("$CAPTURE")
  for _ in $(seq 100); do
    grep -q 'listening on' "$file.log" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "bench: tcpdump did not start:" >&2
  cat "$file.log" >&2
  return 1
}

capture_stop() {
  kill -INT "$CAPTURE"
  wait "$CAPTURE" 2>/dev/null || true
}

# Exit 0 when the flash of each device k given equals IMAGE (after lab_down).
flash_check() {
  local image=$1 k dump bad=0
  shift
  for k in "$@"; do
    dump=$STATE/flash.bin
    [ -f "$dump" ] || dump=$(printf '%s/flash.bin.0a4d710000%02x' "$STATE" "$k")
    if ! cmp -s "$dump" "$image"; then
      echo "bench: the flash of $(device_name "$k") differs from the image" >&2
      bad=1
    fi
  done
  return "$bad"
}
