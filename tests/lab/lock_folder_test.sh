#!/usr/bin/env bash
# The shared lock folder with users of its own: two members of its group (users made for
# this test, with a group standing for quorvel) and a user outside it. A lock folder that is
# not root's real folder, or that a member may not use, refuses a member's upgrade with its
# reason and no folder of the member's own is taken instead; two members given one device:
# the second is refused with the first's pid; an outsider holding flock on a lock file an
# older version left open does not stop a member; and `identity DEV` while another program
# holds the device's lock is refused before any frame goes out (a capture sees none).
#
# The members hold cap_net_raw themselves (as a program that opens its own socket does):
# how a member reaches the wire is not what is tested here, the lock folder is.
source "$(dirname "$0")/lab_lib.sh"
lab_require
command -v tcpdump >/dev/null || { echo "FAIL: needs tcpdump" >&2; exit 1; }

readonly GROUP=lkg$$ MEMBER_A=lka$$ MEMBER_B=lkb$$ OUTSIDER=lko$$
HOLDERS=()  # the pids of the holders' sleeps, ended before their users go
cleanup_users() {
  local user pid
  for pid in "${HOLDERS[@]}"; do kill "$pid" 2>/dev/null; done
  for user in "$MEMBER_A" "$MEMBER_B" "$OUTSIDER"; do userdel "$user" >/dev/null 2>&1; done
  groupdel "$GROUP" >/dev/null 2>&1
  lab_cleanup
}
trap cleanup_users EXIT
groupadd "$GROUP" || { echo "FAIL: groupadd" >&2; exit 1; }
for user in "$MEMBER_A" "$MEMBER_B"; do
  useradd -M -N -s /usr/sbin/nologin -G "$GROUP" "$user" || { echo "FAIL: useradd" >&2; exit 1; }
done
useradd -M -N -s /usr/sbin/nologin "$OUTSIDER" || { echo "FAIL: useradd" >&2; exit 1; }

chmod 711 "$WORK"
# This PC's record of its devices, as the package makes it for the group.
install -d -o root -g "$GROUP" -m 2770 "$QUORVEL_STORE_DIR"
mkdir -p "$WORK/images"
IMAGE=$WORK/images/r100-0201.bin
image "$IMAGE" --model 0 --size 16384 --version 0201
chmod 755 "$WORK/images"
chmod 644 "$IMAGE"
lab_up locks --image-dir "$WORK/images" --devices 2 --each version=0105
readonly LOCKS=$(lab_dir locks)/lock/quorvel  # the lab's /run/lock/quorvel
readonly SHOWN=/run/lock/quorvel
readonly DEV1=$SHOWN/0a4d71000001.lock DEV2=$SHOWN/0a4d71000002.lock

# as USER ARGS...: quorvel-cli run by USER on the lab's PC end, with a runtime folder, a
# history and a home of its own.
as() {
  local user=$1 home=$WORK/home-$1
  shift
  mkdir -p "$home/run"
  chown -R "$user" "$home"
  chmod 700 "$home/run"
  (cd "$home" && on_pc locks setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    --inh-caps=+net_raw --ambient-caps=+net_raw \
    env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_STATE_HOME="$home/state" \
    "$CLI" -i lab0 "$@")
}
# outsider CMD...: CMD run by the user outside the group.
outsider() {
  on_pc locks setpriv --reuid="$OUTSIDER" --regid="$(id -g "$OUTSIDER")" --clear-groups "$@"
}
# The folder as the package makes it, or as OWNER:GROUP MODE.
folder() {
  rm -rf "$LOCKS"
  mkdir -p "${LOCKS%/*}"
  chmod 1777 "${LOCKS%/*}"  # as tools/lab exec makes it
  mkdir "$LOCKS"
  chown "${1:-root:$GROUP}" "$LOCKS"
  chmod "${2:-2770}" "$LOCKS"
}

# A lock folder a member may not lock in: refused with the reason, and no own folder.
readonly CASES=(
  "$OUTSIDER:$GROUP|2770|the lock folder $SHOWN is not root's: remove it"
  "root:root|0700|the lock folder $SHOWN is not open to you (root:root, mode 0700)"
  "root:$GROUP|3777|the lock folder $SHOWN can be written by every user: remove it"
)
for c in "${CASES[@]}"; do
  IFS='|' read -r owner mode line <<<"$c"
  folder "$owner" "$mode"
  as "$MEMBER_A" upgrade ZK000001 "$IMAGE" </dev/null >"$WORK/case.out" 2>"$WORK/case.err"
  expect_eq "$owner $mode: status" 1 "$?"
  expect_eq "$owner $mode: the refusal" "ZK000001 cannot be locked for its upgrade ($line)" \
    "$(cat "$WORK/case.err")"
  [ -e "$WORK/home-$MEMBER_A/run/quorvel" ] && fail "$owner $mode: a folder of the member's own"
done

# Two members, one device: the second is refused with the first's pid.
folder
as "$MEMBER_A" --pace-ms 100 upgrade ZK000001 "$IMAGE" </dev/null >"$WORK/a.out" 2>"$WORK/a.err" &
first=$!
for _ in $(seq 200); do
  grep -q "Aggiornamento in corso" "$WORK/a.err" 2>/dev/null && break
  sleep 0.05
done
expect_contains "first member: writing" "$WORK/a.err" "Aggiornamento in corso"
as "$MEMBER_B" upgrade ZK000001 "$IMAGE" </dev/null >"$WORK/b.out" 2>"$WORK/b.err"
expect_eq "second member: status" 1 "$?"
holder=$(sed -n 's/^ZK000001 is being upgraded by another program (pid \([0-9]*\))$/\1/p' \
  "$WORK/b.err")
expect_eq "second member: the refusal alone" \
  "ZK000001 is being upgraded by another program (pid $holder)" "$(cat "$WORK/b.err")"
expect_eq "second member: the pid is the first member's program" "quorvel-cli $MEMBER_A" \
  "$(cat "/proc/${holder:-0}/comm") $(stat -c %U "/proc/${holder:-0}")"
wait "$first"
expect_eq "first member: status" 0 "$?"
for user in "$MEMBER_A" "$MEMBER_B"; do
  [ -e "$WORK/home-$user/run/quorvel" ] && fail "$user: a folder of the member's own"
done
expect_eq "the lock file's mode and group" "660 $GROUP" \
  "$(stat -c '%a %G' "$LOCKS/0a4d71000001.lock" 2>&1)"

# An outsider holds flock on a lock file an older version left (0664, in its 2775 folder):
# the member's upgrade goes on. In the package's folder the outsider cannot open one at all.
folder "root:$GROUP" 2775
install -m 0664 -g "$GROUP" /dev/null "$LOCKS/0a4d71000002.lock"
outsider flock -n "$DEV2" sh -c 'echo "held $$"; exec sleep 60' >"$WORK/outsider.out" &
outsiderJob=$!
for _ in $(seq 100); do
  grep -q held "$WORK/outsider.out" && break
  sleep 0.05
done
expect_contains "the outsider holds the old lock file" "$WORK/outsider.out" held
HOLDERS+=("$(cut -d' ' -f2 "$WORK/outsider.out")")
oldInode=$(stat -c %i "$LOCKS/0a4d71000002.lock")
as "$MEMBER_B" upgrade ZK000002 "$IMAGE" </dev/null >"$WORK/c.out" 2>"$WORK/c.err"
rc=$?
expect_eq "a member beside the outsider's flock: status ($(tail -n 1 "$WORK/c.err"))" 0 "$rc"
expect_eq "the old lock file replaced" "660 new" \
  "$(stat -c '%a %i' "$LOCKS/0a4d71000002.lock" | sed "s/ $oldInode\$/ old/; s/ [0-9]*\$/ new/")"
kill "$(cut -d' ' -f2 "$WORK/outsider.out")" 2>/dev/null
wait "$outsiderJob" 2>/dev/null
folder
as "$MEMBER_B" identity ZK000002 >/dev/null 2>&1
expect_eq "the outsider opens a lock file in the package's folder" denied \
  "$(outsider sh -c "cat $DEV2 >/dev/null 2>&1 && echo opened || echo denied")"

# identity while another program holds the device's lock: refused before any frame.
folder
capture() {  # NAME ARGS...: quorvel-cli ARGS as root under a capture of the PC's end
  local name=$1 pid
  shift
  on_pc locks tcpdump -Z root -U --immediate-mode -i lab0 -w "$WORK/$name.pcap" \
    2>"$WORK/$name.tcpdump" &
  pid=$!
  for _ in $(seq 100); do
    grep -q "listening on" "$WORK/$name.tcpdump" && break
    sleep 0.05
  done
  cli locks "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  echo $? >"$WORK/$name.rc"
  sleep 0.3
  kill -TERM "$pid"
  wait "$pid"
  tcpdump -r "$WORK/$name.pcap" 2>/dev/null | wc -l >"$WORK/$name.frames"
  # Those sent to device 1: the search is a broadcast, an identity read is not.
  tcpdump -r "$WORK/$name.pcap" ether dst 0a:4d:71:00:00:01 2>/dev/null | wc -l \
    >"$WORK/$name.to1"
}
install -m 0660 -g "$GROUP" /dev/null "$LOCKS/0a4d71000001.lock"
on_pc locks flock -n "$DEV1" sh -c "echo \"\$\$ writing\" >$DEV1; exec sleep 60" &
holder=$!
for _ in $(seq 100); do
  [ -s "$LOCKS/0a4d71000001.lock" ] && break
  sleep 0.05
done
holderPid=$(cut -d' ' -f1 "$LOCKS/0a4d71000001.lock")
HOLDERS+=("$holderPid")
capture held identity ZK000001
expect_eq "identity of a held device: status" 1 "$(cat "$WORK/held.rc")"
expect_eq "identity of a held device: the refusal" \
  "ZK000001 is being upgraded by another program (pid $holderPid)" "$(cat "$WORK/held.err")"
expect_eq "identity of a held device: frames sent" 0 "$(cat "$WORK/held.frames")"
# list --long lists the held device without asking it, and says who holds it.
capture list list --long
expect_eq "list --long beside a held device: status" 1 "$(cat "$WORK/list.rc")"
tab=$'\t'
expect_eq "list --long beside a held device: its line" "ZK000001${tab}0a:4d:71:00:00:01$tab-$tab-" \
  "$(grep ^ZK000001 "$WORK/list.out")"
expect_eq "list --long beside a held device: the other's" \
  "ZK000002${tab}0a:4d:71:00:00:02${tab}VELTRA R100${tab}0201" "$(grep ^ZK000002 "$WORK/list.out")"
expect_contains "list --long beside a held device: who holds it" "$WORK/list.err" \
  "ZK000001 is being upgraded by another program (pid $holderPid)"
expect_eq "list --long beside a held device: frames sent to it" 0 "$(cat "$WORK/list.to1")"
kill "$holderPid" 2>/dev/null  # the holder's sleep: its flock then ends
wait "$holder" 2>/dev/null
capture free identity ZK000001
expect_eq "identity once the lock is let go: status" 0 "$(cat "$WORK/free.rc")"
[ "$(cat "$WORK/free.to1")" -gt 0 ] || fail "the capture saw no frame of the identity read"
lab_finish
