// The windows in the user's language, chosen as the command line chooses it (LANGUAGE
// first). ctest runs these under a chosen locale, with QV_WINDOW_LANGUAGE saying what to
// expect ("en", "fr", "de"; "none": the texts as written, for a language without a
// catalogue or the C locale); in the other runs of the program they are skipped.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/device_list/device_list_dlg.h"
#include "tests/app/windows/find_upgrade_rig.h"
#include "tests/app/windows/window_rig.h"

// The toolkit's own headers are not needed for two calls.
extern "C" {
char* gtk_accelerator_get_label(unsigned key, unsigned modifiers);
void g_free(void* memory);
}

namespace qv::test {
namespace {

constexpr unsigned kKeyT = 0x074;           // GDK_KEY_t
constexpr unsigned kControlMask = 1u << 2;  // GDK_CONTROL_MASK

// The title, the labels and the buttons of `dlg`.
std::set<std::string> TextsOf(wxDialog& dlg) {
  std::set<std::string> texts{dlg.GetTitle().utf8_string()};
  for (wxWindow* child : dlg.GetChildren()) {
    if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxButton)) {
      texts.insert(child->GetLabel().utf8_string());
    }
  }
  return texts;
}

// What the windows show in each language the runs choose: the device list's texts, the
// success box, and the key name the toolkit writes beside a menu item for Ctrl+T.
struct LanguageTexts {
  std::set<std::string> deviceList;
  std::string success;
  std::string ctrlT;  // "": any but the German one
};

LanguageTexts ExpectedTexts(const std::string& language) {
  if (language == "en") {
    return {{"Devices found on the network",
             "Device name:", "Current version:", "Upgrade:", "&Upgrade", "Devices:"},
            "Upgrade succeeded!",
            "Ctrl+T"};
  }
  if (language == "fr") {
    return {{"Appareils trouvés sur le réseau", "Nom de l'appareil :", "Version actuelle :",
             "Mise à jour :", "&Mettre à jour", "Appareils :"},
            "Mise à jour réussie !",
            ""};
  }
  if (language == "de") {
    return {{"Im Netz gefundene Geräte",
             "Gerätename:", "Aktuelle Version:", "Aktualisierung:", "&Aktualisieren", "Geräte:"},
            "Aktualisierung erfolgreich!",
            "Strg+T"};
  }
  return {{"Dispositivi trovati in Rete", "Nome Dispositivo:", "Versione attuale:",
           "Aggiornamento:", "A&ggiorna", "Lista dispositivi:"},
          "Aggiornamento riuscito !",
          ""};
}

TEST(WindowLanguageTest, DeviceListSuccessAndKeyNamesSpeakTheChosenLanguage) {
  const char* language = std::getenv("QV_WINDOW_LANGUAGE");
  if (language == nullptr) GTEST_SKIP() << "run by ctest under a chosen locale";
  const LanguageTexts expected = ExpectedTexts(language);
  {
    WorkflowRig rig;
    rig.AddDevice(kMacA, DeviceRecord());
    CDeviceListDlg dlg(rig.shell);
    const std::set<std::string> shown = TextsOf(dlg);
    for (const std::string& text : expected.deviceList) EXPECT_TRUE(shown.count(text)) << text;
  }
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  const CommandRun run = FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].text, expected.success + "\nZK000010: 0201 -> 0300");

  char* label = gtk_accelerator_get_label(kKeyT, kControlMask);
  const std::string ctrlT = label;
  g_free(label);
  if (expected.ctrlT.empty()) {
    EXPECT_NE(ctrlT, "Strg+T") << "the key names in the menus' language";
  } else {
    EXPECT_EQ(ctrlT, expected.ctrlT);
  }
}

}  // namespace
}  // namespace qv::test
