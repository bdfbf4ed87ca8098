#!/usr/bin/env bash
# The binding of quorvel-cli.exe when the packet library cannot be had: with wine's
# wpcap.dll turned off, the start-up message of a failed open and after it the reason that
# Npcap is missing and where to get it, exit status 3, in the user's language too; with the
# library there but no such adapter, the same message and the library's own reason. In a
# network namespace of its own, so that no frame could reach a real adapter whatever happened.
source "$(dirname "$0")/wine_lib.sh"
isolate
readonly NOT_THERE='{6A1F0C3E-0000-4000-8000-0000000000FF}'
# An adapter that the system lists, written into wine's registry as the walk reads it (wine's
# own cards are put back afterwards): its open is what needs the packet library.
readonly THERE='{6A1F0C3E-0000-4000-8000-00000000000D}'
own_cards
reg add "$CARDS\\0" /v ServiceName /d "$THERE" /f || fail "cannot write the registry"
reg add "$CARDS\\0" /v Description /d "Scheda di rete" /f

WINEDLLOVERRIDES=wpcap=d wine_cli -i "$THERE" list >/dev/null
expect_eq "without wpcap.dll: exit status" 3 "$?"
expect_eq "without wpcap.dll: the reason, in one line" \
  "quorvel-cli: cannot open the adapter $THERE: Npcap is not installed (wpcap.dll was not found); get it from https://npcap.com/ and install it with its WinPcap-compatible mode" \
  "$(cat "$WORK/err")"

# In the user's language, as the rest of the message.
LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 LANGUAGE=de WINEDLLOVERRIDES=wpcap=d \
  wine_cli -i "$THERE" list >/dev/null
expect_in "without wpcap.dll, in German: the reason" \
  "$THERE lässt sich nicht öffnen: Npcap ist nicht installiert (wpcap.dll wurde nicht gefunden)" \
  "$(tail -n1 "$WORK/err")"

# A name the system does not list is said so, whether or not the library is there.
for library in "wpcap=d" ""; do
  WINEDLLOVERRIDES=$library wine_cli -i "$NOT_THERE" list >/dev/null
  expect_eq "no such adapter ($library): exit status" 3 "$?"
  expect_eq "no such adapter ($library): one line" \
    "quorvel-cli: no interface $NOT_THERE on this PC; \`quorvel-cli adapters\` lists them" \
    "$(cat "$WORK/err")"
done
finish
