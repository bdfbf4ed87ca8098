// What the progress window shows for a whole upgrade on the virtual wire: its status text,
// its percentage and its bar after each report that changes them.

#include "app/progress/progress_texts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/low_file.h"
#include "protocol/protocol_engine.h"
#include "protocol/upgrade_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"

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
  ProtocolEngine engine{rig.port, rig.clock};
  WindowTextsDisplay display;
  CUpgradeDlg dlg{display};
  const std::string path = dir.Write("img.bin", test::MakeUpgradeImage(2048));
  ASSERT_EQ(engine.StartUpgrade(test::kMacA.data(), path.c_str()), kStartOk);
  ASSERT_EQ(engine.SendStart(), kSenderOk);
  ProtocolState& ps = SessionState(engine);
  while (ps.state != PS_DONE && ps.state != PS_FAILED) {
    dlg.ReceiveAndHandle(engine);
    if (engine.CheckTimeout() != kTimeoutOk) break;
  }
  LowClose(ps.imageFile);
  ps.imageFile = -1;

  const std::vector<Shown> expected = {
      {"Cancellazione EEPROM...", "", 0},        {"Aggiornamento in corso...", "25 %", 25},
      {"Aggiornamento in corso...", "50 %", 50}, {"Aggiornamento in corso...", "75 %", 75},
      {"Verifica dispositivo...", "75 %", 75},   {"Verifica dispositivo...", "26 %", 25},
      {"Verifica dispositivo...", "51 %", 50},   {"Verifica dispositivo...", "76 %", 75},
      {"Reseting Target...", "76 %", 75},        {"Aggiornamento riuscito", "76 %", 75},
  };
  EXPECT_EQ(display.shown, expected);
}

}  // namespace
}  // namespace qv
