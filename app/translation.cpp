#include "app/translation.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include "platform/i18n.h"

namespace qv {

void StartAppTranslations(const std::string& dir) {
  // In the C locale the windows keep their texts, whatever LANGUAGE says.
  if (!StartTranslations(dir)) return;
  if (!dir.empty()) wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(dir));
  auto* translations = new wxTranslations;
  wxTranslations::Set(translations);  // owned by wx from here
  // The message ids are neither all English nor all Italian: a catalogue is wanted for
  // either language, so none is the ids' own.
  // The windows take the command line's language: LANGUAGE first, then the locale's.
  if (const std::string language = TranslationLanguage(); !language.empty()) {
    translations->SetLanguage(wxString::FromUTF8(language));
  }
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
