#!/usr/bin/env bash
# The registry walk of quorvel-cli.exe over the real Windows registry: two network cards and
# a hidden one written into wine's registry are listed as the walk lists them, the hidden
# one left out. Wine's own cards are put back afterwards. Nothing is opened; the program
# runs in a network namespace of its own all the same.
source "$(dirname "$0")/wine_lib.sh"
isolate
readonly A='{6A1F0C3E-0000-4000-8000-00000000000A}' B='{6A1F0C3E-0000-4000-8000-00000000000B}'
readonly H='{6A1F0C3E-0000-4000-8000-00000000000C}'
own_cards
reg add "$CARDS\\0" /v ServiceName /d "$A" /f || fail "cannot write the registry"
reg add "$CARDS\\0" /v Description /d "Scheda di rete A" /f
reg add "$CARDS\\1" /v ServiceName /d "$H" /f
reg add "$CARDS\\1" /v Description /d "Scheda nascosta" /f
reg add "$CARDS\\1" /v Hidden /t REG_DWORD /d 0 /f
reg add "$CARDS\\7" /v ServiceName /d "$B" /f
reg add "$CARDS\\7" /v Description /d "Scheda di rete B" /f

out=$(wine_cli adapters)
status=$?
expect_eq "adapters: exit status" 0 "$status"
expect_eq "adapters: the cards in the registry's order, the hidden one left out" \
  "$(printf 'index\tdescription\tname\n0\tScheda di rete A\t%s\n1\tScheda di rete B\t%s' "$A" "$B")" "$out"

# With more than one card and no -i, the binding asks for a choice and opens nothing.
out=$(wine_cli list)
status=$?
expect_eq "list without -i: exit status" 2 "$status"
expect_in "list without -i: the reason" "2 adapters found; choose one with -i NAME:" "$(cat "$WORK/err")"

# No card at all is the walk's "No LAN Card Detected !".
reg delete "$CARDS" /f
reg add "$CARDS" /f
out=$(wine_cli adapters)
status=$?
expect_eq "no card: exit status" 3 "$status"
expect_in "no card: the message" "No LAN Card Detected !" "$(cat "$WORK/err")"
finish
