// What the progress window shows for a whole upgrade on the virtual wire: its status text,
// its percentage and its bar after each report that changes them.

#include "app/progress/progress_texts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/upgrade_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/workflow/upgrade_on_road.h"

namespace qv {
namespace {

struct Shown {
  std::string status, percent;
  int bar;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{" << s.status << ", " << s.percent << ", " << s.bar << "}";
}

// Applies each report to the window's texts as the progress window does, and keeps what it
// shows after each report that changes it.
class WindowTextsDisplay : public ProgressDisplay {
 public:
  void ShowProgress(const TransferProgress& p) override {
    if (ApplyToWindow(p, window)) shown.push_back({window.status, window.percent, window.bar});
  }
  ProgressWindowTexts window;
  std::vector<Shown> shown;
};

TEST(ProgressTextsTest, WhatTheUserSeesFor2048Bytes) {
  test::WireRig rig;
  test::TestDevice device{test::kMacA, test::MakeRecord()};
  rig.wire.Attach(&device);
  test::TempDir dir;
  WindowTextsDisplay display;
  const std::string path = dir.Write("img.bin", test::MakeUpgradeImage(2048));
  EXPECT_EQ(test::UpgradeOnRoad(rig, test::kMacA, path, display).outcome, UpgradeOutcome::kDone);

  const std::vector<Shown> expected = {
      {"", "", 0},  // the start clears what an earlier run left
      {"Cancellazione EEPROM...", "", 0},
      {"Aggiornamento in corso...", "25 %", 25},
      {"Aggiornamento in corso...", "50 %", 50},
      {"Aggiornamento in corso...", "75 %", 75},
      {"Verifica dispositivo...", "75 %", 75},
      {"Verifica dispositivo...", "26 %", 25},
      {"Verifica dispositivo...", "51 %", 50},
      {"Verifica dispositivo...", "76 %", 75},
      {"Reseting Target...", "76 %", 75},
      {"Aggiornamento riuscito", "76 %", 75},
  };
  EXPECT_EQ(display.shown, expected);
}

}  // namespace
}  // namespace qv
