#!/usr/bin/env bash
# This PC's record of its devices, across a veth pair: a device left half-written by one
# user's run (one state folder) is written again by a run under another's, for the store
# says so; a link planted as a device's file is replaced, not followed; a store that cannot
# be written, or a full disk under it, keeps the run from sending any frame; a user who can
# reach no store is told so once, and the run goes on by that user's history.
source "$(dirname "$0")/lab_lib.sh"
lab_require

readonly USER_NAME=qvs$$
store_cleanup() {
  mountpoint -q "$QUORVEL_STORE_DIR" && umount "$QUORVEL_STORE_DIR"
  userdel "$USER_NAME" >/dev/null 2>&1
  lab_cleanup
}
trap store_cleanup EXIT

IMG=$WORK/r100-0201.bin
image "$IMG" --size 65536 --version 0201
STORE=$QUORVEL_STORE_DIR
FILE=$STORE/0a4d71000001.json

lab_up store --image-dir "$WORK" --dev 1:version=0201 --sim-args --log

# One user's run is killed while it writes: the store keeps its started line.
XDG_STATE_HOME=$WORK/state-one signal_when store "Aggiornamento in corso.* [1-9][0-9]? ?%" \
  KILL 1 --progress=lines --reinstall upgrade ZK000001 "$IMG"
expect_eq "killed" 137 "$(cat "$WORK/store.rc")"
expect_contains "the store's line" "$FILE" '"outcome":"started"'
expect_eq "the file's mode" 660 "$(stat -c %a "$FILE")"

# Another's run, with a history that knows nothing of it, writes it again.
echo untouched >"$WORK/victim"
XDG_STATE_HOME=$WORK/state-two cli store upgrade ZK000001 "$IMG" >"$WORK/two.out" 2>"$WORK/two.err"
expect_eq "written again, status" 0 "$?"
expect_contains "says why" "$WORK/two.err" "ZK000001 was left half-written by the upgrade of "
expect_contains "done" "$WORK/two.out" "Aggiornamento riuscito !"
expect_contains "the store's final line" "$FILE" '"outcome":"done"'

# A link planted as the device's file: replaced by the next record, its target untouched.
rm "$FILE" && ln -s "$WORK/victim" "$FILE"
XDG_STATE_HOME=$WORK/state-two cli store --reinstall upgrade ZK000001 "$IMG" >/dev/null 2>&1
expect_eq "the link's target" "untouched" "$(cat "$WORK/victim")"
[ -f "$FILE" ] && [ ! -L "$FILE" ] || fail "the link was not replaced"

# A store that cannot be written: refused before the first frame, nothing sent.
rm -rf "$STORE" && ln -s "$WORK" "$STORE"
XDG_STATE_HOME=$WORK/state-two cli store --reinstall upgrade ZK000001 "$IMG" \
  >"$WORK/three.out" 2>"$WORK/three.err"
expect_eq "refused, status" 2 "$?"
expect_contains "says why" "$WORK/three.err" "cannot be written"
rm "$STORE" && mkdir -m 0755 "$STORE" && chmod o+w "$STORE"
XDG_STATE_HOME=$WORK/state-two cli store --reinstall upgrade ZK000001 "$IMG" \
  >"$WORK/four.out" 2>"$WORK/four.err"
expect_eq "every user's folder refused, status" 2 "$?"
expect_contains "says which" "$WORK/four.err" "can be written by every user"
[ ! -s "$WORK/four.out" ] || fail "a refused run printed: $(cat "$WORK/four.out")"

# A full disk under the store: seen before the first frame, with the system's reason.
rm -rf "$STORE" && mkdir -m 0700 "$STORE"
mount -t tmpfs -o size=64k,mode=0700 qv-store "$STORE" || fail "cannot mount a small tmpfs"
dd if=/dev/zero of="$STORE/filler" bs=4k >/dev/null 2>&1
frames=$(wc -l <"$(lab_dir store)/sim.log")
XDG_STATE_HOME=$WORK/state-two cli store --reinstall upgrade ZK000001 "$IMG" \
  >"$WORK/full.out" 2>"$WORK/full.err"
expect_eq "full disk: refused, status" 2 "$?"
expect_contains "full disk: says why" "$WORK/full.err" "No space left on device); nothing was sent"
expect_eq "full disk: the devices heard nothing" "$frames" "$(wc -l <"$(lab_dir store)/sim.log")"
umount "$STORE"

# A device's file the record cannot replace (as when the disk fills once the run has looked):
# the device is not started, and its reason is the record's.
mkdir "$STORE/0a4d71000001.json"
starts=$(grep -c " START " "$(lab_dir store)/sim.log")
XDG_STATE_HOME=$WORK/state-two cli store --reinstall upgrade ZK000001 "$IMG" \
  >"$WORK/file.out" 2>"$WORK/file.err"
expect_eq "a device's file refused: status" 2 "$?"
expect_contains "a device's file refused: says why" "$WORK/file.err" \
  "Is a directory); nothing was sent: a device left half-written would be forgotten"
grep -q "cannot be opened" "$WORK/file.err" && fail "a device's file refused: blamed on the image"
expect_eq "a device's file refused: no start frame" "$starts" \
  "$(grep -c " START " "$(lab_dir store)/sim.log")"
rmdir "$STORE/0a4d71000001.json"

# A user the store is not open to: told so once, and the device is written.
useradd -M -N -s /usr/sbin/nologin "$USER_NAME" || fail "useradd"
home=$WORK/home-user
mkdir -p "$home/run" && chown -R "$USER_NAME" "$home" && chmod 700 "$home/run"
chmod 711 "$WORK" && chmod 644 "$IMG"
on_pc store setpriv --reuid="$USER_NAME" --regid="$(id -g "$USER_NAME")" --clear-groups \
  --inh-caps=+net_raw --ambient-caps=+net_raw \
  env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_STATE_HOME="$home/state" \
  "$CLI" -i lab0 --reinstall upgrade ZK000001 "$IMG" >"$WORK/user.out" 2>"$WORK/user.err"
expect_eq "no store open: status" 0 "$?"
expect_eq "no store open: told once" 1 \
  "$(grep -c "no record of this PC's devices is open to you" "$WORK/user.err")"
expect_contains "no store open: the user's history" "$home/state/quorvel/history.jsonl" \
  '"outcome":"done"'
lab_finish
