// The compiled catalogues of the build, read as the windows read them: the menu's keys in
// every language, and the design's own texts, which the Italian catalogue leaves as written.
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/translation.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/lan/lan_texts.h"
#include "platform/i18n.h"
#include "platform/version.h"

namespace qv {
namespace {

// Each language of the build's share/locale, "C" (no catalogue) first.
struct Language {
  std::string name;
  std::unique_ptr<wxTranslations> catalogue;  // nullptr for "C"
  const wxString* Find(const char* msgid) const {
    return catalogue ? catalogue->GetTranslatedString(wxString::FromUTF8(msgid), "quorvel")
                     : nullptr;
  }
  wxString Text(const char* msgid) const {
    const wxString* found = Find(msgid);
    return found ? *found : wxString::FromUTF8(msgid);
  }
};

std::vector<Language> Languages() {
  std::vector<Language> languages;
  languages.push_back({"C", nullptr});
  const char* build = std::getenv("QV_BUILD_DIR");
  if (build == nullptr) return languages;
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(build) + "/share/locale");
  std::vector<std::string> missing;
  for (const char* lang : {"en", "it", "de", "fr", "es"}) {
    auto catalogue = std::make_unique<wxTranslations>();
    catalogue->SetLanguage(lang);
    if (catalogue->AddCatalog("quorvel", wxLANGUAGE_UNKNOWN)) {
      languages.push_back({lang, std::move(catalogue)});
    } else {
      missing.push_back(lang);
    }
  }
  // None at all: a run whose build folder this program cannot read (wine); some: a fault.
  if (languages.size() > 1) {
    for (const std::string& lang : missing) ADD_FAILURE() << "no catalogue " << lang;
  }
  return languages;
}

// The letter after the label's single "&", lower case; empty when it has none.
wxString Mnemonic(const wxString& label) {
  const wxString text = label.BeforeFirst('\t');
  for (size_t i = 0; i + 1 < text.length(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return wxString(text[i + 1]).Lower();
  }
  return wxString();
}

TEST(CatalogueTest, EveryMenuHasUniqueMnemonicsAndTheKeysItsCaptionsPromise) {
  const std::vector<Language> languages = Languages();
  if (languages.size() == 1) GTEST_SKIP() << "no catalogues under QV_BUILD_DIR/share/locale";
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    std::set<wxString> titles;
    for (const MenuSpec& menu : MenuSpecs()) {
      const wxString title = language.Text(menu.title);
      EXPECT_TRUE(titles.insert(Mnemonic(title)).second) << "menu bar: " << title;
      std::map<wxString, wxString> taken;
      for (const MenuItemSpec& item : menu.items) {
        if (item.command == 0) continue;
        const wxString label = language.Text(item.label);
        const wxString letter = Mnemonic(label);
        EXPECT_FALSE(letter.empty()) << label;
        if (!letter.empty()) {
          const auto [at, added] = taken.emplace(letter, label);
          EXPECT_TRUE(added) << "\"" << label << "\" takes the letter of \"" << at->second << "\"";
        }
        // The key shown is the untranslated one, and the table runs the item's command by it.
        const wxString shown = label.AfterFirst('\t');
        const wxString written = wxString::FromUTF8(item.label).AfterFirst('\t');
        EXPECT_EQ(shown, written) << label;
        if (written.empty()) continue;
        wxAcceleratorEntry key;
        ASSERT_TRUE(key.FromString(label)) << label;
        int runs = 0;
        for (const AccelSpec& a : AcceleratorSpecs()) {
          if (a.flags == key.GetFlags() && a.key == key.GetKeyCode()) runs = a.command;
        }
        EXPECT_EQ(runs, item.command) << label;
      }
    }
  }
}

TEST(CatalogueTest, EachWindowsButtonsHaveUniqueMnemonics) {
  // The LAN window's, and the device list's (its template's texts).
  const std::vector<std::vector<const char*>> windows = {
      {kLanFiles, kLanUpgrade, kLanClose},
      {"A&ggiorna", "&Annulla", "&Files"},
  };
  for (const Language& language : Languages()) {
    SCOPED_TRACE(language.name);
    for (const auto& buttons : windows) {
      std::map<wxString, wxString> taken;
      for (const char* button : buttons) {
        const wxString label = language.Text(button);
        const wxString letter = Mnemonic(label);
        EXPECT_FALSE(letter.empty()) << label;
        const auto [at, added] = taken.emplace(letter, label);
        EXPECT_TRUE(added) << "\"" << label << "\" takes the letter of \"" << at->second << "\"";
      }
    }
  }
}

TEST(CatalogueTest, TheDesignsTextsStayAsWrittenInItalianAndTheCLocale) {
  // What the windows and boxes of the design show, exactly as it gives them.
  static const char* const kDesignTexts[] = {
      "Pronto",
      "Time",
      "&Trova",
      "&Trova dispositivi... \tCtrl+T",
      "E&sci",
      "&About",
      "&About Quorvel2...\tCtrl+A",
      "Trova dispositivi in rete",
      "Trova dispositivi...",
      "Esci dal programma",
      "Esci",
      "Crea un nuovo documento",
      "Seleziona file BIN per l'aggiornamento",
      "About Veltra Quorvel",
      "OK",
      "Schede di rete rilevate:",
      "Lista Schede di rete:",
      "Scheda di rete selezionata:",
      "No LAN Card Detected !",
      "Failed to open the selected adapter ",
      "Open Registry Fail !",
      "Open Event Fail !",
      "Start Reception Fail !",
      "Operation System Not Support ! ",
      "Get OSVersionInfo Fail",
      "Nuova Key Word",
      "Annulla",
      "The valid length of Key Word for Binary file is 7 characters! ",
      "Informazioni File BIN",
      "Dispositivi trovati in Rete",
      "Nome Dispositivo:",
      "Versione attuale:",
      "Aggiornamento:",
      "A&ggiorna",
      "&Annulla",
      "Lista dispositivi:",
      "&Files",
      "Broadcast Error !",
      "Access Target Error!",
      "Bin.id File Not Found !!!",
      "H/W Types Mismatch!",
      "None",
      "Target Not Selected !",
      "File Access Error !",
      "Stato Aggiornamento",
      "Cancellazione EEPROM...",
      "Aggiornamento in corso...",
      "Verifica dispositivo...",
      "Reseting Target...",
      "Aggiornamento riuscito",
      "Aggiornamento riuscito !",
      "Aggiornamento Fallito !",
      "La versione di aggiornamento è più vecchia dell'attuale.\nDo you really want to upgrade ?",
      "Aggiornamento fallito, prego verificare\n1.  Alimentazione  o\n2.  Cavo Ethernet\n"
      "Aggiornamento non completato, riprovare.",
  };
  const std::vector<Language> languages = Languages();
  for (const Language& language : languages) {
    if (language.name != "C" && language.name != "it") continue;
    SCOPED_TRACE(language.name);
    for (const char* text : kDesignTexts) {
      // Present in the catalogue, so a text the sources reworded is caught too.
      if (language.catalogue) {
        EXPECT_NE(language.Find(text), nullptr) << text;
      }
      EXPECT_EQ(language.Text(text).utf8_string(), text);
    }
    // The About box's version line, whose template leaves the number to the build.
    constexpr char kVersionLine[] = "Veltra Quorvel  Versione %s";
    if (language.catalogue) {
      EXPECT_NE(language.Find(kVersionLine), nullptr);
    }
    EXPECT_EQ(FillIn(language.Text(kVersionLine).utf8_string(), {QV_VERSION}),
              "Veltra Quorvel  Versione 2.02");
    // The filter's description is the design's; the toolkit's second entry may be Italian.
    EXPECT_TRUE(language.Text(kOpenFilter).StartsWith("Quorvel Files (*.bin)|"));
  }
}

}  // namespace
}  // namespace qv
