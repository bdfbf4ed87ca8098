#!/usr/bin/env bash
# The installer that package.sh makes, run as an administrator's script runs it: /S into a
# folder of the test's, once for a build without the application and once with it. It must
# install what the zip holds (no device emulator) and an uninstaller, programs that run, its
# version information, the Start menu entry with the application starting in the user's
# Documents, and the Add/Remove Programs key; the uninstaller that key names must take
# all of that away again and leave a file of the user's in the folder alone, and its copy of
# itself in the temporary folder must go at the next restart, which the test does, leaving
# the prefix as it was. In a network namespace of its own, like the other runs.
source "$(dirname "$0")/wine_lib.sh"
isolate
command -v makensis >/dev/null || { echo "SKIP: makensis is missing (Debian's nsis)"; exit 77; }
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
readonly KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
readonly PENDING_KEY='HKLM\System\CurrentControlSet\Control\Session Manager'
readonly START_MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
TEMP_DIR=$(echo "$WINEPREFIX"/drive_c/users/*/Temp)
readonly ROOT TEMP_DIR

wine_run() { "${RUNNER[@]}" "$WINE" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# reg_value KEY NAME: the value's data as reg query prints it; status 1 when there is none.
reg_value() {
  wine_run reg query "$1" /v "$2" | sed -n "s/^ *$2 \+REG_[A-Z_]\+    //p" | grep ''
}

reg_value "$KEY" DisplayName >/dev/null && { echo "FAIL: Quorvel is installed in $WINEPREFIX already" >&2; exit 1; }
# The uninstaller's copy of itself is deleted at the next restart, as on Windows: restarting
# the prefix leaves it as it was, as does taking away what a failed check left installed.
restart() { wine_run wineboot -r >/dev/null; }
# Whether the uninstaller's copy runs in this prefix (it is a process of wine's like any other).
uninstaller_running() {
  local pid
  for pid in $(pgrep -f '\\~nsu[^\\]*\.tmp\\Un[^\\]*\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
restore() {
  wine_run reg delete "$KEY" /f >/dev/null
  rm -f "$START_MENU/Quorvel.lnk"
  restart
  rm -rf "$WORK"
}
trap restore EXIT

# A build folder of the Windows build's programs, with a stand-in for the application when
# it is not built: the installer must carry whichever set package.sh finds.
make_build() {
  local dir=$1 with_app=$2
  mkdir -p "$dir/cli" "$dir/sim" "$dir/app"
  ln -s "$QV_WIN_BUILD/CMakeCache.txt" "$dir/CMakeCache.txt"
  ln -s "$QV_WIN_BUILD/share" "$dir/share"
  ln -s "$WIN_CLI" "$dir/cli/quorvel-cli.exe"
  ln -s "$QV_WIN_BUILD/sim/veltra-sim.exe" "$dir/sim/veltra-sim.exe"
  if [ "$with_app" = 1 ]; then
    local app=$QV_WIN_BUILD/app/quorvel.exe
    [ -f "$app" ] || app=$WIN_CLI
    ln -s "$app" "$dir/app/quorvel.exe"
  fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$QV_WIN_BUILD/CMakeCache.txt")
IFS=. read -r -a parts <<<"$version"
fixed=$(printf '%d.%d.%d.%d' "$((10#${parts[0]:-0}))" "$((10#${parts[1]:-0}))" \
  "$((10#${parts[2]:-0}))" "$((10#${parts[3]:-0}))")
# name, with the application, a file of the user's left in the folder
cases=("without the application" 0 0
       "with the application" 1 1)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  what=${cases[i]} with_app=${cases[i + 1]} user_file=${cases[i + 2]}
  build=$WORK/build-$i out=$WORK/out-$i dest=$WORK/Program-$i/Quorvel
  make_build "$build" "$with_app"
  mkdir -p "$out"
  if ! "$ROOT/tools/windows/package.sh" "$build" "$out" >/dev/null 2>"$WORK/package.err"; then
    fail "$what: package.sh: $(cat "$WORK/package.err")"
    continue
  fi
  setup=$out/quorvel-windows-$version-setup.exe
  [ -f "$setup" ] || { fail "$what: no $setup"; continue; }

  # /D= comes last; a path without spaces, as wine would quote the whole argument.
  wine_run "$setup" /S "/D=$(winpath "$dest")" >/dev/null
  expect_eq "$what: setup's exit status" 0 "$?"
  want=$( (unzip -Z1 "$out/quorvel-windows-$version.zip" | sed -n 's|^[^/]*/\([^/]\{1,\}\).*|\1|p'; echo uninstall.exe) | sort -u)
  expect_eq "$what: the files installed" "$want" "$(ls "$dest" 2>/dev/null | sort)"
  expect_eq "$what: the installed command line runs" "quorvel-cli $version" \
    "$(wine_run "$(winpath "$dest")\\quorvel-cli.exe" --version)"
  [ -e "$dest/veltra-sim.exe" ] && fail "$what: the device emulator, which serves nothing here"
  # The installer's own version information, as the programs have it.
  setup_strings=$(strings -el "$setup")
  for want in "$fixed" "Veltra" "Copyright (C) 2000 Veltra"; do
    grep -qxF "$want" <<<"$setup_strings" || fail "$what: the installer's version information lacks $want"
  done
  if [ "$with_app" = 1 ]; then
    [ -f "$START_MENU/Quorvel.lnk" ] || fail "$what: no Start menu entry"
    strings -el "$START_MENU/Quorvel.lnk" | grep -qxF '%USERPROFILE%\Documents' ||
      fail "$what: the Start menu entry does not start in the user's Documents"
  else
    [ -e "$START_MENU/Quorvel.lnk" ] && fail "$what: a Start menu entry without the application"
  fi
  for pair in "DisplayName=Quorvel" "DisplayVersion=$version" "Publisher=Veltra" \
    "InstallLocation=$(winpath "$dest")" "UninstallString=\"$(winpath "$dest")\\uninstall.exe\""; do
    expect_eq "$what: $KEY ${pair%%=*}" "${pair#*=}" "$(reg_value "$KEY" "${pair%%=*}")"
  done

  [ "$user_file" = 1 ] && echo "mine" >"$dest/notes.txt"
  uninstaller=$(reg_value "$KEY" UninstallString | tr -d '"')
  wine_run "${uninstaller:-$(winpath "$dest")\\uninstall.exe}" /S >/dev/null
  # It hands over to a copy of itself in the temporary folder and returns at once.
  for ((tries = 0; tries < 300; tries++)); do
    [ -e "$dest/uninstall.exe" ] || uninstaller_running || break
    sleep 0.2
  done
  if [ "$user_file" = 1 ]; then
    expect_eq "$what: what the uninstaller leaves" "notes.txt" "$(ls "$dest" 2>/dev/null)"
  else
    [ -e "$dest" ] && fail "$what: the folder stays after uninstalling: $(ls "$dest")"
  fi
  reg_value "$KEY" DisplayName >/dev/null && fail "$what: the uninstall key stays"
  [ -e "$START_MENU/Quorvel.lnk" ] && fail "$what: the Start menu entry stays"
done

# A download without the application installed over one with it: the application and its
# Start menu entry go, and its uninstaller leaves nothing behind.
setup_app=$WORK/out-3/quorvel-windows-$version-setup.exe
setup_cli=$WORK/out-0/quorvel-windows-$version-setup.exe
dest=$WORK/Program-over/Quorvel
if [ -f "$setup_app" ] && [ -f "$setup_cli" ]; then
  wine_run "$setup_app" /S "/D=$(winpath "$dest")" >/dev/null
  wine_run "$setup_cli" /S "/D=$(winpath "$dest")" >/dev/null
  want=$( (unzip -Z1 "$WORK/out-0/quorvel-windows-$version.zip" | sed -n 's|^[^/]*/\([^/]\{1,\}\).*|\1|p'; echo uninstall.exe) | sort -u)
  expect_eq "over: the files installed" "$want" "$(ls "$dest" 2>/dev/null | sort)"
  [ -e "$START_MENU/Quorvel.lnk" ] && fail "over: the application's Start menu entry stays"
  wine_run "$(winpath "$dest")\\uninstall.exe" /S >/dev/null
  for ((tries = 0; tries < 300; tries++)); do
    [ -e "$dest/uninstall.exe" ] || uninstaller_running || break
    sleep 0.2
  done
  [ -e "$dest" ] && fail "over: the folder stays after uninstalling: $(ls "$dest")"
else
  fail "over: the two installers were not made"
fi

restart
reg_value "$PENDING_KEY" PendingFileRenameOperations >/dev/null &&
  fail "after a restart, files still to delete: $(reg_value "$PENDING_KEY" PendingFileRenameOperations)"
leftover=$(ls -d "$TEMP_DIR"/~nsu*.tmp 2>/dev/null)
[ -z "$leftover" ] || fail "after a restart, the uninstaller's copy stays: $leftover"
finish
