# Shared by the wine test scripts (sourced): the programs, a scratch folder, and checks that
# count failures instead of stopping at the first.
set -uo pipefail
readonly WINE=/usr/lib/wine/wine64
readonly WIN_CLI=$QV_WIN_BUILD/cli/quorvel-cli.exe
FAILURES=0
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qv-winetest.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

for bin in "$WIN_CLI" "$WINE"; do
  [ -x "$bin" ] || { echo "FAIL: missing $bin" >&2; exit 1; }
done

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

# wine_cli ARGS...: quorvel-cli.exe with its output as Linux has it (no carriage returns).
# Its standard error goes to $ERR ($WORK/err unless set). Run through $RUNNER, if set. A run
# that failed without a byte of output is wine not starting the program (a fresh prefix
# under load now and then does that), never the program itself: it is started again, twice
# at most.
RUNNER=()
wine_cli() {
  local status err=${ERR:-$WORK/err} attempt
  for attempt in 1 2 3; do
    status=0
    "${RUNNER[@]}" "$WINE" "$WIN_CLI" "$@" </dev/null >"$err.out" 2>"$err.raw" || status=$?
    [ "$status" -ne 0 ] && [ ! -s "$err.out" ] && [ ! -s "$err.raw" ] || break
    echo "wine_cli: wine did not start quorvel-cli.exe (attempt $attempt, status $status)" >&2
  done
  tr -d '\r' <"$err.out"
  tr -d '\r' <"$err.raw" >"$err"
  return "$status"
}

# Runs wine_cli from here on in a network namespace of its own, with no interface but its
# loopback: whatever a program under test does, no frame can reach a real adapter.
isolate() {
  if ! unshare --net true 2>/dev/null; then
    echo "SKIP: needs root for a network namespace of its own"
    exit 77
  fi
  RUNNER=(unshare --net)
}

# own_cards: wine's network cards (CARDS, the key the registry walk reads) are the test's own
# from here on, starting with none; wine's own are put back when the script ends.
readonly CARDS='HKLM\Software\Microsoft\Windows NT\CurrentVersion\NetworkCards'
reg() { "$WINE" reg "$@" </dev/null >/dev/null 2>&1; }
# winpath PATH: the Windows name of a Linux path (wine's Z: drive).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
restore_cards() {
  reg delete "$CARDS" /f
  [ -s "$WORK/cards.reg" ] && reg import "$(winpath "$WORK/cards.reg")"
  rm -rf "$WORK"
}
own_cards() {
  reg export "$CARDS" "$(winpath "$WORK/cards.reg")" /y || : >"$WORK/cards.reg"
  trap restore_cards EXIT
  reg delete "$CARDS" /f
}

expect_eq() {
  local what=$1 want=$2 got=$3
  [ "$want" = "$got" ] || fail "$what: want [$want], got [$got]"
}

expect_in() {
  local what=$1 needle=$2 haystack=$3
  case "$haystack" in *"$needle"*) ;; *) fail "$what: [$needle] missing from [$haystack]" ;; esac
}

finish() {
  if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "PASS"
}
