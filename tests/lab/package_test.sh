#!/usr/bin/env bash
# The Debian package dpkg-buildpackage made of this tree (tools/packaging/build_deb.sh, in
# $QV_DEB_DIR, the test package_build's): the programs, their manual pages (each renders
# with man -l), the bash completion, the dissector where Wireshark loads it, the desktop
# entry and its icon (with the application), the sysusers.d and tmpfiles.d files, the
# library dependencies worked out from the binaries, the programs built with Debian's
# hardening flags, a whole description, and lintian clean at --pedantic. As root (in CI)
# the package is also installed and removed: the group quorvel from sysusers.d; the lock
# folder root:quorvel 2770, one that another user made first moved aside; the owner, mode
# and capabilities of the two programs (none) and of the opener (cap_net_raw, the group's
# only); a module loaded into either program finds it holding no capability; a user
# outside the group gets the group's advice and can still use what needs no adapter; a
# member upgrades a device in a lab, and root does without the opener; the removal leaves
# no capable hard link to the opener; the purge takes the lock folder and keeps the group.
# Installed again, it says it reuses the group, and that a statoverride keeps the opener's
# capability away.
set -uo pipefail
BUILD=${QV_BUILD_DIR:?QV_BUILD_DIR names the build folder}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-package.XXXXXX")
installed=""
override=""
lab=""
xvfb=""
readonly LAB=$(cd "$(dirname "$0")/../.." && pwd)/tools/lab
cleanup() {
  [ -n "$lab" ] && "$LAB" down --purge --name "$lab" >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$installed" ] && dpkg_retry --purge quorvel >/dev/null 2>&1
  [ -n "${hardlink:-}" ] && rm -f "$hardlink"
  [ -n "$override" ] && dpkg-statoverride --remove /usr/libexec/quorvel/quorvel-wire
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# dpkg refuses at once while another dpkg or apt holds its lock: wait for it a while.
dpkg_retry() {
  local i rc
  for i in $(seq 60); do
    dpkg "$@" >"$WORK/dpkg.log" 2>&1
    rc=$?
    grep -qE "^dpkg: error: .*(frontend lock|status database is locked)" \
      "$WORK/dpkg.log" || { cat "$WORK/dpkg.log"; return $rc; }
    sleep 2
  done
  cat "$WORK/dpkg.log"
  return 1
}

DEB_DIR=${QV_DEB_DIR:-$BUILD/deb}
deb=$(find "$DEB_DIR" -maxdepth 1 -name 'quorvel_*.deb' 2>/dev/null | head -n1)
[ -n "$deb" ] || { echo "FAIL: no quorvel_*.deb in $DEB_DIR (tools/packaging/build_deb.sh $DEB_DIR)" >&2; exit 1; }
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/contents"

gui=false
[ -x "$BUILD/app/quorvel" ] && gui=true
pages=(quorvel-cli veltra-sim)
$gui && pages+=(quorvel)
readonly OPENER=/usr/libexec/quorvel/quorvel-wire
expected=(/usr/bin/quorvel-cli /usr/bin/veltra-sim "$OPENER"
          /usr/lib/x86_64-linux-gnu/wireshark/plugins/veltra.lua
          /usr/share/bash-completion/completions/quorvel-cli
          /usr/share/doc/quorvel/copyright /usr/share/doc/quorvel/changelog.gz
          /usr/share/doc/quorvel/README.md.gz /usr/share/man/man8/quorvel-wire.8.gz
          /usr/lib/sysusers.d/quorvel.conf /usr/lib/tmpfiles.d/quorvel.conf)
for page in "${pages[@]}"; do expected+=("/usr/share/man/man1/$page.1.gz"); done
pages+=(quorvel-wire)
$gui && expected+=(/usr/bin/quorvel /usr/share/applications/quorvel.desktop)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$WORK/contents" || fail "no $path in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libcap2-bin* && $depends == *systemd-sysusers* ]] ||
  fail "Depends without what the maintainer scripts run: $depends"
# A whole description: paragraphs of text, none a stray ";" of several strings joined.
description=$(dpkg-deb -f "$deb" Description)
grep -q '^ *;' <<<"$description" && fail "description lines start with ';': $description"
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "a description of one line: $description"
[[ $(dpkg-deb -f "$deb" Maintainer) == *@localhost* ]] && fail "maintainer at localhost"

dpkg-deb -x "$deb" "$WORK/root"
# No build path in what it ships, its debug symbols included (build_deb.sh built it in
# $DEB_DIR/src; -ffile-prefix-map maps that away).
mkdir -p "$WORK/dbgsym"
for dbgsym in "$DEB_DIR"/quorvel-dbgsym_*.deb; do [ -f "$dbgsym" ] && dpkg-deb -x "$dbgsym" "$WORK/dbgsym"; done
leaks=$(grep -rlaF "$DEB_DIR/src" "$WORK/root")
while IFS= read -r -d '' debug; do
  # Their sections are compressed: the directories and file names as readelf shows them.
  readelf -W --decompress -p .debug_line_str -p .debug_str "$debug" 2>/dev/null |
    grep -qF "$DEB_DIR/src" && leaks+=" $debug"
done < <(find "$WORK/dbgsym" -name '*.debug' -print0)
[ -z "$leaks" ] || fail "the build's path $DEB_DIR/src is in: $leaks"
[ -n "$(find "$WORK/dbgsym" -name '*.debug')" ] || fail "no debug symbols beside the package"
copyright=$WORK/root/usr/share/doc/quorvel/copyright
grep -qx 'License: GPL-3+' "$copyright" &&
  grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" ||
  fail "the copyright file does not give GPL-3+ with Debian's copy of the licence"
if $gui; then
  entry=$WORK/root/usr/share/applications/quorvel.desktop
  grep -qx 'Exec=quorvel' "$entry" || fail "desktop entry does not start quorvel"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  grep -qE "^/usr/share/(icons/.*|pixmaps)/$icon\.(png|svg)$" "$WORK/contents" ||
    fail "no icon '$icon' in the package"
  [[ $depends == *libwx* ]] || fail "Depends without wxWidgets: $depends"
fi

# Each manual page renders without a complaint, and names its program's options.
for page in "${pages[@]}"; do
  file=$(find "$WORK/root/usr/share/man" -name "$page.[18].gz")
  if ! MANWIDTH=80 man -l "$file" >"$WORK/$page.txt" \
      2>"$WORK/$page.man-err" || [ -s "$WORK/$page.man-err" ]; then
    fail "man -l $page: $(cat "$WORK/$page.man-err")"
  fi
  grep -q "^NAME" "$WORK/$page.txt" || fail "$page.1 has no NAME section"
done
for option in --json --progress --no-confirm --long --version; do
  grep -qF -- "$option" "$WORK/quorvel-cli.txt" || fail "quorvel-cli.1 without $option"
done
$gui && { grep -qF -- "--demo" "$WORK/quorvel.txt" || fail "quorvel.1 without --demo"; }
# What the programs do: the history's two lines, the key word's file by its name, who may
# reach the adapter, and the relay's one argument.
for page in quorvel-cli quorvel; do
  [ -f "$WORK/$page.txt" ] || continue
  grep -q "^PERMISSIONS" "$WORK/$page.txt" || fail "$page.1 has no PERMISSIONS section"
  tr -s ' \n' ' ' <"$WORK/$page.txt" | grep -qF "two JSON lines per device's session" ||
    fail "$page.1 does not give the history's two lines per session"
  grep -qF "version.txt" "$WORK/$page.txt" && ! grep -qF "Version.txt" "$WORK/$page.txt" ||
    fail "$page.1 does not name version.txt as the programs write it"
done
tr -s ' \n' ' ' <"$WORK/quorvel-wire.txt" | grep -qF "SOCK_SEQPACKET" ||
  fail "quorvel-wire.8 does not say what its standard output must be"

# One version throughout, the project's: the package's, each manual page's and each
# packaged program's --version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "package version $(dpkg-deb -f "$deb" Version), the project's $version"
for page in "${pages[@]}"; do
  grep -qE "(quorvel|$page) $version" "$WORK/$page.txt" || fail "$page's page does not say $version"
  [ "$page" = quorvel-wire ] && continue
  out=$("$WORK/root/usr/bin/$page" --version 2>&1)
  [ "$out" = "$page $version" ] || fail "packaged $page --version printed: $out"
done

# The completion offers the commands, the options and the images.
completion=$WORK/root/usr/share/bash-completion/completions/quorvel-cli
if [ -f /usr/share/bash-completion/bash_completion ]; then
  mkdir -p "$WORK/images/sub" && touch "$WORK/images/a.bin" "$WORK/images/notes.txt"
  complete_words() {  # WORDS...: what completion offers for the last word
    (cd "$WORK/images" && bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$0"
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
      _quorvel_cli quorvel-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
      printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@")
  }
  [[ $(complete_words quorvel-cli up) == upgrade ]] || fail "completion of the command"
  [[ $(complete_words quorvel-cli --no) == --no-confirm ]] || fail "completion of an option"
  offered=$(complete_words quorvel-cli info "")
  [[ $offered == *a.bin* && $offered != *notes.txt* ]] ||
    fail "completion of an image: $offered"
  [[ $(complete_words quorvel-cli --progress j) == json ]] || fail "completion of a value"
else
  bash -n "$completion" || fail "the completion file does not parse"
fi

# Debian's hardening (dpkg-buildflags with hardening=+all, as ./test.sh builds): PIE, the
# stack protector, fortified libc calls wherever a program makes a fortifiable one, read-only
# relocations and immediate binding. Debian 12's flags bring no control-flow protection.
if command -v hardening-check >/dev/null; then
  hardened=(/usr/bin/quorvel-cli /usr/bin/veltra-sim "$OPENER")
  $gui && hardened+=(/usr/bin/quorvel)
  for program in "${hardened[@]}"; do
    hardening-check --nocfprotection "$WORK/root$program" >"$WORK/hardening.log" 2>&1 ||
      fail "$program lacks hardening (build with DEB_BUILD_MAINT_OPTIONS=hardening=+all" \
        "dpkg-buildflags):$(grep ': no' "$WORK/hardening.log" | grep -v ignored | tr -s ' \n' ' ')"
  done
else
  fail "hardening-check is not installed (tools/setup.sh installs devscripts)"
fi

# Every tag lintian has, pedantic and informative ones too, save those overridden with a
# reason (debian/quorvel.lintian-overrides), on the packages and the build's record.
if command -v lintian >/dev/null; then
  changes=$(find "$DEB_DIR" -maxdepth 1 -name 'quorvel_*.changes' | head -n1)
  lintian --pedantic -I --tag-display-limit 0 "${changes:-$deb}" >"$WORK/lintian.log" 2>&1
  grep -E '^[EWIPX]: ' "$WORK/lintian.log" >&2 && fail "lintian tags (above)"
else
  fail "lintian is not installed (tools/setup.sh installs it)"
fi

# The programs as packaged run (stripped, their libraries named in Depends).
# The catalogues of po/LINGUAS, found by the packaged program beside itself.
while read -r lang; do
  case $lang in '' | \#*) continue ;; esac
  grep -qxF "/usr/share/locale/$lang/LC_MESSAGES/quorvel.mo" "$WORK/contents" ||
    fail "no /usr/share/locale/$lang/LC_MESSAGES/quorvel.mo in the package"
done < "$(dirname "$0")/../../po/LINGUAS"
if [ -f "$BUILD/test-locales/de_DE.UTF-8/LC_CTYPE" ]; then
  german=$(LOCPATH="$BUILD/test-locales" LC_ALL=de_DE.UTF-8 LANGUAGE= \
    "$WORK/root/usr/bin/quorvel-cli" --help | head -n1)
  [[ $german == Aufruf:* ]] || fail "the packaged quorvel-cli finds no catalogue: $german"
fi

"$WORK/root/usr/bin/quorvel-cli" --version >/dev/null || fail "packaged quorvel-cli --version"
"$WORK/root/usr/bin/veltra-sim" --version >/dev/null || fail "packaged veltra-sim --version"

# Installed for real: only as root, and only where nobody installed quorvel by hand.
readonly LOCKS=/run/lock/quorvel
state=$(dpkg-query -W -f '${db:Status-Status}' quorvel 2>/dev/null)
if [ "$(id -u)" -eq 0 ] && [ "${state:-not-installed}" = not-installed ]; then
  had_group=false
  getent group quorvel >/dev/null && had_group=true
  # A lock folder someone else made before the package: moved aside, not taken over.
  planted=false
  if [ ! -e "$LOCKS" ]; then
    install -d -o nobody -m 0777 "$LOCKS" && planted=true
  fi
  if dpkg_retry -i "$deb" >"$WORK/install.log" 2>&1; then
    installed=yes
    getent group quorvel >/dev/null || fail "no group quorvel after the install"
    gid=$(getent group quorvel | cut -d: -f3)
    [ "$gid" -lt 1000 ] || fail "the group quorvel is no system group (gid $gid)"
    [ "$(stat -c '%U:%G %a' "$LOCKS")" = "root:quorvel 2770" ] ||
      fail "$LOCKS: $(stat -c '%U:%G %a' "$LOCKS"), expected root:quorvel 2770"
    [ "$(stat -c '%U:%G %a' /var/lib/quorvel)" = "root:quorvel 2770" ] ||
      fail "/var/lib/quorvel: $(stat -c '%U:%G %a' /var/lib/quorvel), expected root:quorvel 2770"
    if $planted; then
      aside=$(sed -n "s|^quorvel: $LOCKS was not the package's: moved to ||p" "$WORK/install.log")
      [ -n "$aside" ] && [ "$(stat -c %U "$aside")" = nobody ] ||
        fail "the planted lock folder was not moved aside: $(cat "$WORK/install.log")"
      rm -rf "$aside"
    fi
    programs=(/usr/bin/quorvel-cli)
    $gui && programs+=(/usr/bin/quorvel)
    for program in "${programs[@]}"; do
      [ "$(stat -c '%U %G %a' "$program")" = "root root 755" ] ||
        fail "$program: $(stat -c '%U %G %a' "$program"), expected root root 755"
      [ -z "$(getcap "$program")" ] || fail "$program holds capabilities: $(getcap "$program")"
    done
    opener_works=false
    if [ "$(getcap "$OPENER")" = "$OPENER cap_net_raw=ep" ]; then
      expect="root quorvel 750"
      opener_works=true
    elif grep -q "cannot set file capabilities on $OPENER" "$WORK/install.log"; then
      expect="root root 755"  # said so, and left as installed
    else
      fail "$OPENER: not cap_net_raw alone and no word why: $(getcap "$OPENER")" \
        "$(cat "$WORK/install.log")"
      expect="root quorvel 750"
    fi
    [ "$(stat -c '%U %G %a' "$OPENER")" = "$expect" ] ||
      fail "$OPENER: $(stat -c '%U %G %a' "$OPENER"), expected $expect"
    [ "$(stat -c '%a' /usr/bin/veltra-sim)" = 755 ] || fail "veltra-sim's mode changed"
    if $opener_works; then
      # shellcheck source=tests/lab/package_users.sh
      source "$(dirname "$0")/package_users.sh"
      # A hard link to the opener (root makes one whatever fs.protected_hardlinks says)
      # keeps no capability once the package is gone.
      hardlink=/usr/libexec/.qv-package-test-$$
      ln "$OPENER" "$hardlink" || fail "no hard link to the opener"
    else
      echo "note: the opener holds no capability here; the users' checks are left out"
    fi
    dpkg_retry -r quorvel >/dev/null 2>&1 || fail "dpkg -r quorvel"
    installed=""
    if [ -n "${hardlink:-}" ]; then
      [ -z "$(getcap "$hardlink")" ] ||
        fail "a hard link to the removed opener keeps $(getcap "$hardlink")"
      rm -f "$hardlink"
    fi
    dpkg_retry --purge quorvel >/dev/null 2>&1 || fail "dpkg --purge quorvel"
    [ -e "$LOCKS" ] && fail "the purge left $LOCKS"
    [ -e /var/lib/quorvel ] && fail "the purge left /var/lib/quorvel"
    getent group quorvel >/dev/null || fail "the purge took the group quorvel away"

    # Again, over the group that stayed, with the administrator's statoverride.
    dpkg-statoverride --add root root 0755 "$OPENER" && override=yes
    if dpkg_retry -i "$deb" >"$WORK/install.log" 2>&1; then
      installed=yes
      grep -q "^quorvel: the group quorvel exists already (gid $gid): reused" "$WORK/install.log" ||
        fail "no word of the group reused: $(cat "$WORK/install.log")"
      grep -q "^quorvel: a dpkg-statoverride gives $OPENER \"root root 755\"" "$WORK/install.log" ||
        fail "no word of the statoverride: $(cat "$WORK/install.log")"
      [ "$(stat -c '%U %G %a' "$OPENER")" = "root root 755" ] && [ -z "$(getcap "$OPENER")" ] ||
        fail "under the statoverride: $(stat -c '%U %G %a' "$OPENER") $(getcap "$OPENER")"
      dpkg_retry --purge quorvel >/dev/null 2>&1 || fail "dpkg --purge quorvel"
      installed=""
    else
      fail "dpkg -i under a statoverride: $(tail -n 20 "$WORK/install.log")"
    fi
    dpkg-statoverride --remove "$OPENER" && override=""
    $had_group || groupdel quorvel 2>/dev/null || true
  else
    fail "dpkg -i: $(tail -n 20 "$WORK/install.log")"
  fi
fi

[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
