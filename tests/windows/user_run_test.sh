#!/usr/bin/env bash
# quorvel-cli.exe as a Windows user runs it, once each: the older-version question asked in
# German on wine's console, its umlauts whole and its answer typed there (and refused without
# a console), the German help on the console, an error of the C runtime in German, a folder and a file deeper than MAX_PATH for
# -C, info and upgrade, the user's language from LANGUAGE, and a read-only images folder
# whose catalogue goes to the cache. All on the demonstration's wire, in a network namespace
# of its own.
source "$(dirname "$0")/wine_lib.sh"
isolate
readonly SUCCESS="Aggiornamento riuscito !"
frozen=
trap '[ -n "$frozen" ] && chattr -i "$frozen"; rm -rf "$WORK"' EXIT

# The question: on a console it is asked and answered; from a file it is refused. The answer
# is typed once the question is there: the console takes Enter as a carriage return only
# once it has the terminal in its own mode.
mkdir -p "$WORK/ask"
undraw() { sed 's/\x1b\[K\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d '\r'; }
# German, on a terminal that takes UTF-8: the console hands it the letters whole, whatever
# its code page, which stays the one it had.
german=(env LC_ALL= LC_MESSAGES= LC_CTYPE=C.UTF-8 LANG=de_DE.UTF-8 LANGUAGE=de)
: >"$WORK/ask.raw"
{
  for _ in $(seq 600); do
    undraw "$WORK/ask.raw" | grep -qF '[j/N]' && break
    sleep 0.1
  done
  printf 'ja\r'
} | "${RUNNER[@]}" "${german[@]}" timeout -s KILL 120 script -qec \
  "$WINE $WIN_CLI --demo -C '$(winpath "$WORK/ask")' upgrade ZK000002" /dev/null \
  >"$WORK/ask.raw" 2>&1
status=$?
expect_eq "console: exit status ($(tail -c 300 "$WORK/ask.raw"))" 0 "$status"
# The console's drawing taken out: a blank is drawn as "erase, one to the right".
undraw "$WORK/ask.raw" >"$WORK/ask.out"
expect_in "console: the question, its umlaut whole" "ist älter als" "$(cat "$WORK/ask.out")"
expect_in "console: the upgrade after ja" "Aktualisierung erfolgreich!" "$(cat "$WORK/ask.out")"
"${RUNNER[@]}" "${german[@]}" timeout -s KILL 60 script -qec \
  "$WINE cmd /c 'chcp & $(winpath "$WIN_CLI") --help & chcp'" /dev/null </dev/null \
  >"$WORK/help.raw" 2>&1
undraw "$WORK/help.raw" >"$WORK/help-de.out"
expect_in "console: the German help's umlauts" "Veltra-Geräte" "$(cat "$WORK/help-de.out")"
case "$(cat "$WORK/help-de.out")" in
  *"Ã"*) fail "console: UTF-8 shown as code page 437's letters: $(grep -m1 'Ã' "$WORK/help-de.out")" ;;
esac
expect_eq "console: the code page before and after" "2" \
  "$(grep -c "^Active code page: 437" "$WORK/help-de.out")"
# Into a pipe the bytes stay UTF-8; the C runtime's error text comes in German.
(
  export LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 LANGUAGE=de
  wine_cli info "$(winpath "$WORK/nothing.bin")" >/dev/null
)
expect_in "info of a missing file: the reason in German" \
  "Datei oder Verzeichnis nicht gefunden" "$(cat "$WORK/err")"
wine_cli --demo -C "$(winpath "$WORK/ask")" upgrade ZK000002 >/dev/null
expect_eq "no console: exit status" 1 "$?"
expect_in "no console: refused" "no terminal to ask on" "$(cat "$WORK/err")"

# The help names Windows' own folder for the demonstration.
wine_cli --help >"$WORK/help.out"
expect_in "--help: the demonstration's folder" '%TEMP%\quorvel-demo' "$(cat "$WORK/help.out")"

# The window program's --version in the console of cmd.exe that started it. Wine hands a
# window program its starter's console anyway, so this guards the answer, not the attaching.
readonly WIN_APP=$QV_WIN_BUILD/app/quorvel.exe
if [ -f "$WIN_APP" ]; then
  "${RUNNER[@]}" timeout -s KILL 60 script -qec \
    "$WINE cmd /c '$(winpath "$WIN_APP")' --version" /dev/null </dev/null >"$WORK/app.raw" 2>&1
  expect_eq "quorvel.exe --version in cmd.exe" "quorvel $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' \
    "$QV_WIN_BUILD/CMakeCache.txt")" "$(undraw "$WORK/app.raw" | head -n 1)"
fi

# 320 characters of folders: the demonstration's images written there, searched, upgraded.
deep=$WORK/$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})/$(printf 'f%.0s' {1..100})
mkdir -p "$deep"
wine_cli --demo -C "$(winpath "$deep")" upgrade ZK000001 >"$WORK/deep.out"
status=$?
expect_eq "-C deep: exit status ($(tail -n 2 "$WORK/err"))" 0 "$status"
expect_eq "-C deep: the outcome" "$SUCCESS" "$(head -n 1 "$WORK/deep.out")"
image=$deep/veltra-r100-0201.bin
[ -f "$image" ] || fail "-C deep: no image written in the deep folder"
wine_cli info "$(winpath "$image")" >"$WORK/info.out"
status=$?
expect_eq "info deep: exit status ($(tail -n 2 "$WORK/err"))" 0 "$status"
expect_in "info deep: the version" "0201" "$(cat "$WORK/info.out")"
wine_cli --demo -C "$(winpath "$WORK/ask")" upgrade ZK000001 "$(winpath "$image")" >"$WORK/file.out"
status=$?
expect_eq "upgrade deep FILE: exit status ($(tail -n 2 "$WORK/err"))" 0 "$status"
expect_eq "upgrade deep FILE: the outcome" "$SUCCESS" "$(head -n 1 "$WORK/file.out")"

# The language: LANGUAGE before the locale's, the catalogues beside the build's programs.
LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 LANGUAGE=de wine_cli --demo -C "$(winpath "$WORK/ask")" upgrade ZK000001 >"$WORK/de.out"
expect_eq "LANGUAGE=de: the outcome" "Aktualisierung erfolgreich!" "$(head -n 1 "$WORK/de.out")"
LC_ALL= LC_MESSAGES= LANG=en_US.UTF-8 LANGUAGE=de wine_cli info "$(winpath "$WORK/none.bin")" >/dev/null
expect_in "LANGUAGE=de: the message of a missing file" "Fehler beim Dateizugriff!" "$(cat "$WORK/err")"

# A folder that takes no file: the walk's catalogue goes to the user's cache instead.
ro=$WORK/read-only
mkdir -p "$ro"
wine_cli --demo -C "$(winpath "$ro")" list >/dev/null
rm -f "$ro"/Bin.id "$ro"/bin.id
if chattr +i "$ro" 2>/dev/null; then
  frozen=$ro
  wine_cli --demo -C "$(winpath "$ro")" list --long >"$WORK/ro.out"
  status=$?
  expect_eq "read-only: exit status ($(tail -n 2 "$WORK/err"))" 0 "$status"
  expect_in "read-only: the walk's choice" "veltra-r100-0201.bin" "$(cat "$WORK/ro.out")"
  case "$(cat "$WORK/err")" in *"Not Found"*) fail "read-only: $(cat "$WORK/err")" ;; esac
  ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/quorvel/Bin-*.id >/dev/null 2>&1 ||
    fail "read-only: no catalogue in the cache"
  chattr -i "$ro"
  frozen=
else
  echo "note: no immutable folders here; the read-only folder is not tried"
fi
finish
