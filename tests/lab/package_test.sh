#!/usr/bin/env bash
# The Debian package cpack builds from this build: the programs, their manual pages (each
# renders with man -l), the bash completion, the dissector where Wireshark loads it, the
# desktop entry and its icon (with the application), the library dependencies worked out
# from the binaries, the programs built with Debian's hardening flags, and no lintian error
# or warning. As root (in CI) the package is also installed and removed: the group quorvel;
# the owner, mode and capabilities of the two programs (none) and of the opener
# (cap_net_raw, the group's only); a module loaded into either program finds it holding no
# capability; a user outside the group gets the group's advice and can still use what needs
# no adapter; a member upgrades a device in a lab, and root does without the opener; the
# group kept after the removal.
set -uo pipefail
BUILD=${QV_BUILD_DIR:?QV_BUILD_DIR names the build folder}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-package.XXXXXX")
installed=""
lab=""
xvfb=""
readonly LAB=$(cd "$(dirname "$0")/../.." && pwd)/tools/lab
cleanup() {
  [ -n "$lab" ] && "$LAB" down --purge --name "$lab" >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "$installed" ] && dpkg_retry -r quorvel >/dev/null 2>&1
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
    grep -q "lock" "$WORK/dpkg.log" || { cat "$WORK/dpkg.log"; return $rc; }
    sleep 2
  done
  cat "$WORK/dpkg.log"
  return 1
}

cpack -G DEB -B "$WORK" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1 ||
  { echo "FAIL: cpack: $(tail -n 20 "$WORK/cpack.log")" >&2; exit 1; }
deb=$(find "$WORK" -maxdepth 1 -name 'quorvel_*.deb' | head -n1)
[ -n "$deb" ] || { echo "FAIL: no quorvel_*.deb in $(ls "$WORK")" >&2; exit 1; }
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/contents"

gui=false
[ -x "$BUILD/app/quorvel" ] && gui=true
pages=(quorvel-cli veltra-sim)
$gui && pages+=(quorvel)
readonly OPENER=/usr/libexec/quorvel/quorvel-wire
expected=(/usr/bin/quorvel-cli /usr/bin/veltra-sim "$OPENER"
          /usr/lib/x86_64-linux-gnu/wireshark/plugins/veltra.lua
          /usr/share/bash-completion/completions/quorvel-cli
          /usr/share/doc/quorvel/copyright /usr/share/doc/quorvel/changelog.gz)
for page in "${pages[@]}"; do expected+=("/usr/share/man/man1/$page.1.gz"); done
$gui && expected+=(/usr/bin/quorvel /usr/share/applications/quorvel.desktop)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$WORK/contents" || fail "no $path in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libcap2-bin* && $depends == *adduser* ]] ||
  fail "Depends without what the maintainer script runs: $depends"
[[ $(dpkg-deb -f "$deb" Maintainer) == *@localhost* ]] && fail "maintainer at localhost"

dpkg-deb -x "$deb" "$WORK/root"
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
  if ! MANWIDTH=80 man -l "$WORK/root/usr/share/man/man1/$page.1.gz" >"$WORK/$page.txt" \
      2>"$WORK/$page.man-err" || [ -s "$WORK/$page.man-err" ]; then
    fail "man -l $page: $(cat "$WORK/$page.man-err")"
  fi
  grep -q "^NAME" "$WORK/$page.txt" || fail "$page.1 has no NAME section"
done
for option in --json --progress --no-confirm --long --version; do
  grep -qF -- "$option" "$WORK/quorvel-cli.txt" || fail "quorvel-cli.1 without $option"
done
$gui && { grep -qF -- "--demo" "$WORK/quorvel.txt" || fail "quorvel.1 without --demo"; }

# One version throughout, the project's: the package's, each manual page's and each
# packaged program's --version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "package version $(dpkg-deb -f "$deb" Version), the project's $version"
for page in "${pages[@]}"; do
  grep -qF "$page $version" "$WORK/$page.txt" || fail "$page.1 does not say $page $version"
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

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$WORK/lintian.log" 2>&1
  grep -E '^(E|W): ' "$WORK/lintian.log" >&2 && fail "lintian errors or warnings (above)"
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
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W quorvel >/dev/null 2>&1; then
  had_group=false
  getent group quorvel >/dev/null && had_group=true
  if dpkg_retry -i "$deb" >"$WORK/install.log" 2>&1; then
    installed=yes
    getent group quorvel >/dev/null || fail "no group quorvel after the install"
    gid=$(getent group quorvel | cut -d: -f3)
    [ "$gid" -lt 1000 ] || fail "the group quorvel is no system group (gid $gid)"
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
    else
      echo "note: the opener holds no capability here; the users' checks are left out"
    fi
    dpkg_retry -r quorvel >/dev/null 2>&1 || fail "dpkg -r quorvel"
    installed=""
    getent group quorvel >/dev/null || fail "the removal took the group quorvel away"
    $had_group || groupdel quorvel 2>/dev/null || true
  else
    fail "dpkg -i: $(tail -n 20 "$WORK/install.log")"
  fi
fi

[ "$failures" -eq 0 ] || { echo FAILED >&2; exit 1; }
echo PASS
