#!/usr/bin/env bash
# The demonstration: two emulated devices and a folder of images, one newer than what the
# first device runs and one older than what the second runs.
#
# As root where network namespaces can be made: a lab (tools/lab) with veltra-sim serving
# the devices, then quorvel on the PC side when a display is reachable, else quorvel-cli
# through list, match, upgrade and identity. The lab goes when the run ends, also when it is
# interrupted. Elsewhere the same walk-through with --demo, on the in-process virtual wire.
# Never reads standard input: the older image is accepted with --yes.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${QV_BUILD_DIR:-$REPO/build}
export QV_BUILD_DIR=$BUILD
CLI=$BUILD/cli/quorvel-cli
APP=$BUILD/app/quorvel
LAB=$REPO/tools/lab
# What the demonstration devices run before the upgrade (their images carry 0201 and 0200).
readonly FIRST_RUNS=0105 SECOND_RUNS=0300
readonly FIRST_IMAGE=veltra-r100-0201.bin SECOND_IMAGE=veltra-m200-0200.bin

[ -x "$CLI" ] || { echo "demo: build first: no $CLI" >&2; exit 1; }

display_reachable() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdotool >/dev/null; then
    timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
  else
    # A local display without the tool to ask it: its socket is there.
    [ -S "/tmp/.X11-unix/X${DISPLAY#*:}" ] || [ -S "/tmp/.X11-unix/X$(echo "${DISPLAY#*:}" | cut -d. -f1)" ]
  fi
}

step() {
  echo
  echo "\$ quorvel-cli $*"
}

# walk KEEPS RUNNER...: the command-line walk-through, each quorvel-cli call through RUNNER.
# KEEPS is 1 when the devices keep what was written between calls (veltra-sim in a lab);
# on the virtual wire each call starts with the devices as they were, so there is no new
# version to show.
walk() {
  local keeps=$1
  shift
  step list
  "$@" list
  step match ZK000001
  "$@" match ZK000001
  step upgrade ZK000001 "$FIRST_IMAGE"
  "$@" upgrade ZK000001 "$FIRST_IMAGE"
  if [ "$keeps" = 1 ]; then
    step identity ZK000001
    "$@" identity ZK000001
  fi
  step --yes upgrade ZK000002 "$SECOND_IMAGE"
  "$@" --yes upgrade ZK000002 "$SECOND_IMAGE"
  if [ "$keeps" = 1 ]; then
    step identity ZK000002
    "$@" identity ZK000002
  else
    echo
    echo "demo: each --demo run starts with the devices as shipped; as root, in a lab, the"
    echo "      identity read after an upgrade shows the new version"
  fi
}

demo_on_virtual_wire() {
  echo "demo: no lab here ($1); the same devices on the in-process virtual wire"
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-demo.XXXXXX")
  trap 'rm -rf "$dir"' EXIT
  if display_reachable && [ -x "$APP" ]; then
    echo "demo: quorvel --demo (close the window to end)"
    "$APP" --demo -C "$dir" </dev/null
  else
    walk 0 "$CLI" --demo -C "$dir"
  fi
}

demo_in_lab() {
  # Globals: the exit trap runs after this function has returned.
  name="demo-$$"
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-demo.XXXXXX")
  chmod 755 "$dir"
  trap '"$LAB" down --purge --name "$name" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The demonstration images, written by quorvel-cli's demonstration set into an empty folder.
  "$CLI" --demo -C "$dir" keyword >/dev/null 2>&1 || true
  [ -f "$dir/$FIRST_IMAGE" ] && [ -f "$dir/$SECOND_IMAGE" ] ||
    { echo "demo: the demonstration images were not written to $dir" >&2; exit 1; }
  echo "demo: images in $dir:"
  (cd "$dir" && ls -l -- *.bin | sed 's/^/  /')
  "$LAB" up --name "$name" --devices 2 \
    --dev "1:image=$dir/$FIRST_IMAGE,version=$FIRST_RUNS" \
    --dev "2:image=$dir/$SECOND_IMAGE,version=$SECOND_RUNS"
  cd "$dir"
  if display_reachable && [ -x "$APP" ]; then
    echo "demo: quorvel on the lab's PC side, in $dir (close the window to end)"
    "$LAB" exec --name "$name" "$APP" </dev/null
  else
    walk 1 "$LAB" exec --name "$name" "$CLI" -i lab0
  fi
  echo
  echo "demo: done; removing the lab"
}

reason=$("$LAB" check 2>&1) && reason=""
if [ -z "$reason" ]; then
  demo_in_lab
else
  demo_on_virtual_wire "${reason#lab: }"
fi
