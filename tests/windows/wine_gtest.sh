#!/usr/bin/env bash
# Runs one test program through wine, all of its cases in one process: under wine each
# process costs a second or more to start, so a process per case would cost minutes.
# A program that wine fails to start at all (not one line of the test framework's, as a
# fresh prefix under load now and then does) is started again, twice at most; any other
# failure is the program's own and stands.
#
#   wine_gtest.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
wine=/usr/lib/wine/wine64
log=$(mktemp "${TMPDIR:-/tmp}/qv-wine-gtest.XXXXXX")
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" </dev/null 2>&1 | tr -d '\r' | tee "$log"
  status=${PIPESTATUS[0]}
  if grep -q '^\[==========\] ' "$log"; then
    exit "$status"
  fi
  echo "wine_gtest.sh: wine did not start $(basename "$1") (attempt $attempt, status $status)" >&2
done
exit 1
