#!/usr/bin/env bash
# The binding of quorvel-cli.exe when the packet library cannot be had: with wine's
# wpcap.dll turned off, the start-up message of a failed open and after it the reason that
# Npcap is missing and where to get it, exit status 3, in the user's language too; with the
# library there but no such adapter, the same message and the library's own reason. In a
# network namespace of its own, so that no frame could reach a real adapter whatever happened.
source "$(dirname "$0")/wine_lib.sh"
isolate
readonly NOT_THERE='{6A1F0C3E-0000-4000-8000-0000000000FF}'
echo "DEBUG adapters: [$(wine_cli adapters)] err [$(cat "$WORK/err")]" >&2

WINEDLLOVERRIDES=wpcap=d wine_cli -i "$NOT_THERE" list >/dev/null
expect_eq "without wpcap.dll: exit status" 3 "$?"
err=$(cat "$WORK/err")
expect_in "without wpcap.dll: the start-up message" "Failed to open the selected adapter" "$err"
expect_eq "without wpcap.dll: the reason, last" \
  "quorvel-cli: $NOT_THERE: Npcap is not installed (wpcap.dll was not found); get it from https://npcap.com/ and install it with its WinPcap-compatible mode" \
  "$(tail -n1 <<<"$err")"

# In the user's language, as the rest of the message.
LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 LANGUAGE=de WINEDLLOVERRIDES=wpcap=d \
  wine_cli -i "$NOT_THERE" list >/dev/null
expect_in "without wpcap.dll, in German: the reason" \
  "$NOT_THERE: Npcap ist nicht installiert (wpcap.dll wurde nicht gefunden)" "$(tail -n1 "$WORK/err")"

wine_cli -i "$NOT_THERE" list >/dev/null
expect_eq "no such adapter: exit status" 3 "$?"
err=$(cat "$WORK/err")
expect_in "no such adapter: the start-up message" "Failed to open the selected adapter" "$err"
case "$err" in *"Npcap is not installed"*) fail "no such adapter: blamed on a missing Npcap" ;; esac
finish
