#include "app/translation.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include "platform/i18n.h"

namespace qv {

namespace {

// The language of the texts as written, the menus' among them.
constexpr char kLanguageAsWritten[] = "it";

}  // namespace

void StartAppTranslations(const std::string& dir) {
  // In the C locale the windows keep their texts, whatever LANGUAGE says; the toolkit's
  // key names beside them speak the same language as the menus.
  const bool translating = StartTranslations(dir);
  const std::string language = TranslationLanguage();
  SetToolkitLanguage(language.empty() ? kLanguageAsWritten : language);
  // No catalogue for the language: the texts as written (wx left to itself would read the
  // LANGUAGE just set).
  if (!translating || language.empty()) return;
  if (!dir.empty()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(dir));
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);  // owned by wx from here
  // The message ids are neither all English nor all Italian: a catalogue is wanted for
  // either language, so none is the ids' own.
  // The command line's language: wx alone would not read LANGUAGE as gettext does.
  translations->SetLanguage(wxString::FromUTF8(language));
  translations->AddCatalog(kTextDomain, wxLANGUAGE_UNKNOWN);
}

wxString TxWx(const char* msgid) {
  if (msgid == nullptr || *msgid == '\0') return wxString();
  return wxGetTranslation(wxString::FromUTF8(msgid));
}

std::string Tx(const char* msgid) {
  if (msgid == nullptr) return "";
  return std::string(TxWx(msgid).utf8_str());
}

}  // namespace qv
