#!/usr/bin/env bash
# Runs one test program through wine (wine_gtest.sh) with the prefix's screen at DPI dots per
# inch (LogPixels: 144 is 150 %), then puts the prefix's own setting back. The programs
# started meanwhile see the same DPI, so the test holds the display's lock.
#
#   wine_dpi.sh DPI PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
dpi=$1
shift
wine=/usr/lib/wine/wine64
key='HKCU\Control Panel\Desktop'
reg() { "$wine" reg "$@" </dev/null >/dev/null 2>&1; }
before=$("$wine" reg query "$key" /v LogPixels </dev/null 2>/dev/null | tr -d '\r' |
  awk '$1 == "LogPixels" { print $3 }')
restore() {
  if [ -n "$before" ]; then
    reg add "$key" /v LogPixels /t REG_DWORD /d "$((before))" /f
  else
    reg delete "$key" /v LogPixels /f
  fi
}
trap restore EXIT
reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f ||
  { echo "wine_dpi.sh: cannot set LogPixels to $dpi" >&2; exit 1; }
bash "$(dirname "$0")/wine_gtest.sh" "$@"
