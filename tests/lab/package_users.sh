# Sourced by package_test.sh once the package is installed and its opener holds cap_net_raw:
# what the installed programs do for a member of the group quorvel and for a user outside
# it (both run as nobody, in a home of their own), and for root. Uses the caller's WORK,
# fail, gui, LAB, OPENER, and its lab and xvfb variables, which its cleanup ends.
gid=$(getent group quorvel | cut -d: -f3)
chmod 711 "$WORK"
home=$WORK/nobody
mkdir -p "$home/images"
mkdir -p "$home/tmp"
as_member=(setpriv --reuid=nobody --regid=nogroup --groups="$gid"
           env HOME="$home" XDG_STATE_HOME="$home/state" TMPDIR="$home/tmp")
as_outsider=(setpriv --reuid=nobody --regid=nogroup --clear-groups
             env HOME="$home" XDG_STATE_HOME="$home/state" TMPDIR="$home/tmp")

# A module that writes the capabilities of the process it is loaded into, as the window
# toolkit loads those named in GTK_MODULES and the dynamic loader those of LD_PRELOAD.
cat >"$WORK/caps.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
void gtk_module_init(int* argc, char*** argv) { (void)argc; (void)argv; }
__attribute__((constructor)) static void record(void) {
  const char* path = getenv("QV_CAPS_RECORD");
  FILE* status = fopen("/proc/self/status", "r");
  FILE* out = path ? fopen(path, "w") : NULL;
  char line[256];
  while (status && out && fgets(line, sizeof line, status)) {
    if (strncmp(line, "CapPrm:", 7) == 0 || strncmp(line, "CapEff:", 7) == 0) fputs(line, out);
  }
  if (out) fclose(out);
  if (status) fclose(status);
}
EOF
cc -shared -fPIC -o "$WORK/caps.so" "$WORK/caps.c" || fail "cannot build the capability module"
chown -R nobody "$home"
# RECORD WHAT: the record names no capability, permitted or effective.
expect_no_caps() {
  if [ ! -s "$1" ]; then
    fail "$2: the module recorded nothing"
  elif [ "$(grep -c $'^Cap\\(Prm\\|Eff\\):\t0000000000000000$' "$1")" != 2 ]; then
    fail "$2 holds capabilities: $(tr '\n\t' '  ' <"$1")"
  fi
}
"${as_member[@]}" QV_CAPS_RECORD="$home/cli.caps" LD_PRELOAD="$WORK/caps.so" \
  /usr/bin/quorvel-cli --version >/dev/null 2>&1
expect_no_caps "$home/cli.caps" "quorvel-cli run by a member"
if $gui && command -v Xvfb >/dev/null; then
  display=$((200 + RANDOM % 100))
  while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((200 + RANDOM % 100)); done
  Xvfb ":$display" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  "${as_member[@]}" DISPLAY=":$display" QV_CAPS_RECORD="$home/app.caps" \
    GTK_MODULES="$WORK/caps.so" timeout 30 /usr/bin/quorvel --demo >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 200); do [ -s "$home/app.caps" ] && break; sleep 0.1; done
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  expect_no_caps "$home/app.caps" "quorvel run by a member"
elif $gui; then
  fail "Xvfb is not installed: the window's capabilities are not checked"
fi

# Outside the group: what needs no adapter works.
for args in "--help" "--demo list" "history"; do
  # shellcheck disable=SC2086
  (cd "$home" && "${as_outsider[@]}" /usr/bin/quorvel-cli $args >"$WORK/outsider.out" 2>&1) ||
    fail "quorvel-cli $args outside the group: $(tail -n 3 "$WORK/outsider.out")"
done

# On a lab's wire, with the installed programs.
lab=pkg$$
image=$home/images/r100-0201.bin
"$BUILD/tests/lab/lab_image" "$image" --size 16384 --version 0201 >/dev/null ||
  fail "lab_image"
chown nobody "$image"
if "$LAB" up --name "$lab" --sim /usr/bin/veltra-sim --image-dir "$home/images" \
    --dev 1:version=0105 >"$WORK/lab.log" 2>&1; then
  "$LAB" exec --name "$lab" "${as_outsider[@]}" /usr/bin/quorvel-cli -i lab0 list \
    >"$WORK/outsider.out" 2>"$WORK/outsider.err"
  rc=$?
  [ "$rc" = 3 ] || fail "a wire command outside the group: status $rc"
  expected="quorvel-cli: raw frames need the group quorvel: sudo adduser USER quorvel, then log in again"
  [ "$(cat "$WORK/outsider.err")" = "$expected" ] ||
    fail "a wire command outside the group says: $(cat "$WORK/outsider.err")"

  "$LAB" exec --name "$lab" "${as_member[@]}" /usr/bin/quorvel-cli -i lab0 upgrade ZK000001 \
    "$image" >"$WORK/member.out" 2>&1 || fail "a member's upgrade: $(tail -n 3 "$WORK/member.out")"
  # Root opens the socket itself: the opener, which root may not run at mode 0, is not asked.
  chmod 0 "$OPENER"
  "$LAB" exec --name "$lab" /usr/bin/quorvel-cli -i lab0 upgrade ZK000001 "$image" \
    >"$WORK/root.out" 2>&1 || fail "root's upgrade without the opener: $(tail -n 3 "$WORK/root.out")"
  chmod 0750 "$OPENER"
  "$LAB" down --name "$lab" >/dev/null 2>&1
  state=${QV_LAB_ROOT:-/run/quorvel-lab}/$lab
  cmp -s "$image" "$state/flash.bin" || fail "the device's flash is not the image after the upgrades"
  rm -rf "$state"
  lab=""
else
  fail "tools/lab up: $(tail -n 5 "$WORK/lab.log")"
fi
