// The windows in the user's language. ctest runs these under a chosen locale, with
// QV_WINDOW_LANGUAGE saying what to expect ("en": English; "none": a language without a
// catalogue, so the design's texts); in the other runs of the program they are skipped.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <set>
#include <string>

#include "app/device_list/device_list_dlg.h"
#include "tests/app/windows/find_upgrade_rig.h"
#include "tests/app/windows/window_rig.h"

namespace qv::test {
namespace {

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

TEST(WindowLanguageTest, DeviceListAndSuccessSpeakTheLocalesLanguage) {
  const char* language = std::getenv("QV_WINDOW_LANGUAGE");
  if (language == nullptr) GTEST_SKIP() << "run by ctest under a chosen locale";
  const bool english = std::string(language) == "en";
  const std::set<std::string> expected = english
                                             ? std::set<std::string>{"Devices found on the network",
                                                                     "Device name:",
                                                                     "Current version:",
                                                                     "Upgrade:",
                                                                     "&Upgrade",
                                                                     "Devices:"}
                                             : std::set<std::string>{"Dispositivi trovati in Rete",
                                                                     "Nome Dispositivo:",
                                                                     "Versione attuale:",
                                                                     "Aggiornamento:",
                                                                     "A&ggiorna",
                                                                     "Lista dispositivi:"};
  {
    WorkflowRig rig;
    rig.AddDevice(kMacA, DeviceRecord());
    CDeviceListDlg dlg(rig.shell);
    const std::set<std::string> shown = TextsOf(dlg);
    for (const std::string& text : expected) EXPECT_TRUE(shown.count(text)) << text;
  }
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  const CommandRun run = FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].text, english ? "Upgrade succeeded!\nZK000010: 0201 -> 0300"
                                          : "Aggiornamento riuscito !\nZK000010: 0201 -> 0300");
}

}  // namespace
}  // namespace qv::test
