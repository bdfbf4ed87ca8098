// The message catalogue `quorvel` through the C library's gettext, for the code that has no
// window (the command-line tool, the texts of workflow/ and protocol/). The application
// translates through wxWidgets and uses only N_() from here.
//
// Texts are marked where they are written: N_("...") marks a text kept untranslated where it
// stands (a constant, a text a program reads too) and translated where it is shown. The
// catalogue is chosen once at start-up (StartTranslations); after that any thread may
// translate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#ifndef N_
#define N_(text) text
#endif

namespace qv {

constexpr char kTextDomain[] = "quorvel";

// The catalogues beside the running program: DIR/../share/locale for a program in DIR, so
// that a build tree (build/cli, build/app beside build/share/locale) and an installation
// (/usr/bin beside /usr/share/locale) both find their own. Empty when the program's path
// cannot be read.
std::string CatalogueDirNearProgram();

// Takes the user's locale (LC_ALL, LC_MESSAGES, LANG; LANGUAGE as gettext reads it) and
// binds `quorvel` to the catalogues under `dir` (DIR/LANG/LC_MESSAGES/quorvel.mo), their
// texts given as UTF-8 whatever the locale's character set. With no catalogue for the
// language, or in the C locale (C, POSIX, C.UTF-8, whatever LANGUAGE says), every text
// stays as written; false then for the C locale. The C library's own texts (strerror) stay
// in English in every locale. Once, at start-up.
bool StartTranslations(const std::string& dir);

// The language whose catalogue StartTranslations took ("de", "de_DE"): the first of
// LANGUAGE's list (outside the C locale), then LC_ALL, LC_MESSAGES or LANG, that has one,
// as gettext takes it; for a toolkit that reads the catalogues itself. "" when it took none
// (the texts as written) or the catalogues' folder is unknown.
std::string TranslationLanguage();

// Puts the toolkit's own texts (key names, stock dialogs) in `language` ("de"), where the
// toolkit reads the language from the environment; nothing elsewhere. Once, at start-up,
// after StartTranslations.
void SetToolkitLanguage(const std::string& language);

// True for the C locale's names: "C", "POSIX" and "C.<charset>".
bool IsCLocaleName(const char* name);

// The text for the errno value `error` as written (English), whatever the locale: the GNU
// C library's words for the errors files and the wire meet, else the C library's own.
const char* ErrorTextAsWritten(int error);
// The same in the user's language, from the catalogue (the C library's own for the others).
const char* ErrorTextShown(int error);
// The C library's own text for `error`, in English.
const char* SystemErrorTextAsWritten(int error);

// The text of `msgid` in the user's language; `msgid` itself without a translation.
const char* Translate(const char* msgid);
// The form of `one`/`many` for the count `n` in the user's language.
const char* TranslatePlural(const char* one, const char* many, unsigned long n);

// `format` with "%s" replaced by `args` in order and "%N$s" by the Nth (from 1), "%%" by
// "%". A directive without its argument is left out.
std::string FillIn(std::string_view format, const std::vector<std::string>& args);

}  // namespace qv
