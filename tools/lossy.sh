#!/usr/bin/env bash
# The upgrade on a lossy wire: for each loss share (in each direction) and each seed, a lab
# whose emulated device loses that share of frames, a 64 KiB upgrade with quorvel-cli, and
# whether the device's flash then equals the image. Reports, per share, in how many runs it
# did (the goal: all of them). Runs JOBS labs at a time.
#
#   tools/lossy.sh [--seeds N] [--loss "5% 10%"] [--jobs J] [--size BYTES]
# Root only (labs); QV_BUILD_DIR names the build (default build/).
set -uo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QV_BUILD_DIR=${QV_BUILD_DIR:-$REPO/build}
LAB=$REPO/tools/lab
CLI=$QV_BUILD_DIR/cli/quorvel-cli
IMAGE_TOOL=$QV_BUILD_DIR/tests/lab/lab_image

seeds=20 losses="5% 10%" jobs=8 size=65536
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=$2; shift 2 ;;
    --loss) losses=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "lossy: unknown option '$1'" >&2; exit 2 ;;
  esac
done
why=$("$LAB" check 2>&1) || { echo "$why" >&2; exit 1; }
for bin in "$CLI" "$IMAGE_TOOL"; do
  [ -x "$bin" ] || { echo "lossy: not built: $bin" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-lossy.XXXXXX")
names=()
cleanup() {
  local n
  for n in "${names[@]}"; do "$LAB" down --purge --name "$n" >/dev/null 2>&1; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$IMAGE_TOOL" "$WORK/image.bin" --size "$size" --version 0201 >/dev/null

# One run: prints "share seed ok|FLASH-DIFFERS|STATUS-n seconds".
one_run() {
  local share=$1 seed=$2 name=$3 start status verdict
  start=$(date +%s%N)
  "$LAB" exec --name "$name" "$CLI" -i lab0 upgrade ZK000001 "$WORK/image.bin" \
    >"$WORK/$name.out" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    verdict="STATUS-$status"
  elif cmp -s "$WORK/image.bin" "/run/quorvel-lab/$name/flash.bin"; then
    verdict=ok
  else
    verdict=FLASH-DIFFERS
  fi
  # The flash was compared above; nothing of the lab is kept.
  "$LAB" down --purge --name "$name" >/dev/null 2>&1
  local ms=$((($(date +%s%N) - start) / 1000000))
  printf '%s %s %s %d.%d\n' "$share" "$seed" "$verdict" $((ms / 1000)) $((ms % 1000 / 100))
}

runs=()
for share in $losses; do
  for ((seed = 1; seed <= seeds; seed++)); do runs+=("$share $seed"); done
done
i=0
for run in "${runs[@]}"; do
  read -r share seed <<<"$run"
  name="lossy-$$-${share%\%}-$seed"
  names+=("$name")
  "$LAB" up --name "$name" --image-dir "$WORK" --dev "1:version=0105,loss=$share,seed=$seed" \
    >/dev/null || { echo "lossy: cannot make lab $name" >&2; exit 1; }
  one_run "$share" "$seed" "$name" >>"$WORK/results" &
  i=$((i + 1))
  if [ $((i % jobs)) -eq 0 ]; then wait; fi
done
wait

sort -k1,1 -k2,2n "$WORK/results"
echo
for share in $losses; do
  total=$(awk -v s="$share" '$1 == s' "$WORK/results" | wc -l)
  good=$(awk -v s="$share" '$1 == s && $3 == "ok"' "$WORK/results" | wc -l)
  mean=$(awk -v s="$share" '$1 == s {t += $4; n++} END {if (n) printf "%.1f", t / n}' \
    "$WORK/results")
  echo "loss $share each way: flash equal to the image in $good of $total runs" \
    "(mean $mean s per upgrade of $size bytes)"
done
