# Shared by the lab test scripts (sourced): binaries, skipping without root, labs that are
# always removed, and checks that count failures instead of stopping at the first.
#
# A script calls lab_require, makes labs with lab_up TAG ARGS..., runs the tool on the PC
# side with on_pc TAG CMD... (or cli TAG ARGS...), checks with expect_* and ends with
# lab_finish. Lab names carry the script's pid, so runs side by side never collide.

set -uo pipefail

readonly QV_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$QV_REPO/build}
readonly LAB=$QV_REPO/tools/lab
readonly CLI=$QV_BUILD_DIR/cli/quorvel-cli
readonly IMAGE_TOOL=$QV_BUILD_DIR/tests/lab/lab_image
readonly SKIP_STATUS=77

LAB_FAILURES=0
LAB_NAMES=()
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-labtest.XXXXXX")
# The upgrades of a test go into a history of its own, never the user's.
export XDG_STATE_HOME=$WORK/state
# And this PC's record of its devices one of its own (its programs as root make it).
export QUORVEL_STORE_DIR=$WORK/store

lab_cleanup() {
  local name
  for name in "${LAB_NAMES[@]}"; do
    "$LAB" down --purge --name "$name" >/dev/null 2>&1 || true
  done
  rm -rf "$WORK"
}
trap lab_cleanup EXIT
trap 'exit 130' INT TERM

# Skips the script (or fails it under QV_REQUIRE_NETNS=1) when labs cannot be made here.
lab_require() {
  local why
  if ! why=$("$LAB" check 2>&1); then
    if [ "${QV_REQUIRE_NETNS:-}" = 1 ]; then
      echo "FAIL: QV_REQUIRE_NETNS=1: $why" >&2
      exit 1
    fi
    echo "SKIP: needs network namespaces: $why"
    exit "$SKIP_STATUS"
  fi
  local bin
  for bin in "$CLI" "$QV_BUILD_DIR/sim/veltra-sim" "$IMAGE_TOOL"; do
    [ -x "$bin" ] || { echo "FAIL: not built: $bin" >&2; exit 1; }
  done
}

lab_name() { echo "t$$-$1"; }

# lab_up TAG [tools/lab up options...]: a lab of this script's own; removed at exit.
lab_up() {
  local tag=$1
  shift
  LAB_NAMES+=("$(lab_name "$tag")")
  "$LAB" up --name "$(lab_name "$tag")" "$@" >"$WORK/up-$tag.log" 2>&1 || {
    echo "FAIL: tools/lab up $tag: $(cat "$WORK/up-$tag.log")" >&2
    exit 1
  }
}

# The lab's state folder (flash dumps, veltra-sim's log).
lab_dir() { echo "${QV_LAB_ROOT:-/run/quorvel-lab}/$(lab_name "$1")"; }

on_pc() {
  local tag=$1
  shift
  "$LAB" exec --name "$(lab_name "$tag")" "$@"
}

# cli TAG ARGS...: quorvel-cli on the lab's PC end.
cli() {
  local tag=$1
  shift
  on_pc "$tag" "$CLI" -i lab0 "$@"
}

# signal_when TAG PATTERN SIGNAL COUNT ARGS...: quorvel-cli ARGS on the lab's PC end, and
# COUNT signals to it once its standard error matches PATTERN (an extended regular
# expression). The signals reach quorvel-cli itself, not the lab's wrapper. Its output goes
# to $WORK/TAG.out and $WORK/TAG.err, its status to $WORK/TAG.rc.
signal_when() {
  local tag=$1 pattern=$2 signal=$3 count=$4 pid i job
  shift 4
  on_pc "$tag" bash -c 'echo $$ >"$0"; exec "$@"' "$WORK/$tag.pid" \
    "$CLI" -i lab0 "$@" >"$WORK/$tag.out" 2>"$WORK/$tag.err" &
  job=$!
  for _ in $(seq 2400); do
    grep -qE "$pattern" "$WORK/$tag.err" 2>/dev/null && break
    sleep 0.025
  done
  pid=$(cat "$WORK/$tag.pid")
  for ((i = 0; i < count; i++)); do
    kill "-$signal" "$pid"
    sleep 0.1
  done
  wait "$job"
  echo $? >"$WORK/$tag.rc"
}

# image FILE ARGS...: a firmware image (lab_image options: --size, --version, --model ...).
image() { "$IMAGE_TOOL" "$@" >/dev/null || { echo "FAIL: lab_image $*" >&2; exit 1; }; }

fail() {
  echo "FAIL: $*" >&2
  LAB_FAILURES=$((LAB_FAILURES + 1))
}

expect_eq() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

expect_contains() {  # WHAT FILE TEXT
  grep -qF -- "$3" "$2" || fail "$1: no '$3' in: $(head -c 2000 "$2")"
}

expect_same_file() {  # WHAT EXPECTED ACTUAL
  if [ ! -f "$3" ]; then
    fail "$1: no file $3"
  elif ! cmp -s "$2" "$3"; then
    fail "$1: $3 differs from $2 ($(stat -c %s "$2") vs $(stat -c %s "$3") bytes;" \
      "$(cmp "$2" "$3" 2>&1 | head -n1))"
  fi
}

# lab_spawn ID CMD...: runs CMD (a case function) in the background, its output kept aside,
# with a history of its own (the labs' devices share their names, and a device one case
# leaves half-written would be written by the next); make its labs beforehand, in this
# shell, so that they are removed at exit.
LAB_JOBS=()
lab_spawn() {
  local id=$1
  shift
  ( LAB_FAILURES=0; export XDG_STATE_HOME=$WORK/state-$id
    export QUORVEL_STORE_DIR=$WORK/store-$id; "$@"; exit "$LAB_FAILURES" ) \
    >"$WORK/case-$id.log" 2>&1 &
  LAB_JOBS+=("$id:$!")
}

# Waits for every spawned case; a failed one counts as a failure, with its output shown.
lab_wait_all() {
  local job id
  for job in "${LAB_JOBS[@]}"; do
    id=${job%%:*}
    if ! wait "${job#*:}"; then
      fail "case $id:"
      sed 's/^/  /' "$WORK/case-$id.log" >&2
    fi
  done
  LAB_JOBS=()
}

lab_finish() {
  if [ "$LAB_FAILURES" -gt 0 ]; then
    echo "FAILED" >&2
    exit 1
  fi
  echo "PASS"
  exit 0
}
