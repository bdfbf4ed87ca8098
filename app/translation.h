// The windows' language: the catalogue `quorvel` through wxTranslations, chosen once at
// start-up from the user's locale. Every text a window shows goes through Tx (or wx's _()
// for a wxString); the dialogs of res/ are translated by wx as they are loaded. GUI thread.
#pragma once

#include <wx/string.h>

#include <string>

namespace qv {

// Chooses the language and loads the catalogue from `dir` (DIR/LANG/LC_MESSAGES/
// quorvel.mo) for wx and for the C library, whose texts the layers below show. In the C
// or POSIX locale, or with no catalogue for the language, every text stays as written.
void StartAppTranslations(const std::string& dir);

// `msgid` (UTF-8) in the chosen language, as UTF-8; `msgid` itself when the catalogue has
// no translation.
std::string Tx(const char* msgid);
// The same as a wxString.
wxString TxWx(const char* msgid);

}  // namespace qv
