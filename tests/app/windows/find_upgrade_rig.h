// What the find-and-upgrade command's tests share: a device list confirmed when it paired
// an image, the observer installed for a scope, and one whole run of the command.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "app/device_list/device_list_dlg.h"
#include "app/find_upgrade/find_upgrade.h"
#include "sim/wire_station.h"
#include "tests/app/windows/window_rig.h"
#include "workflow/messages.h"

namespace qv::test {

// The device list, initialised by the command, is confirmed when OK is enabled (cancelled
// otherwise).
inline int ConfirmDeviceList(wxDialog& d) {
  auto* dlg = wxDynamicCast(&d, CDeviceListDlg);
  if (!dlg) return wxID_CANCEL;
  if (!dlg->FindWindow(wxID_OK)->IsEnabled()) return wxID_CANCEL;
  dlg->TransferDataFromWindow();
  return wxID_OK;
}

// The boxes' texts with the success box cut to its first line (the version read back
// follows it).
inline std::vector<std::string> WithoutReadBack(const std::vector<std::string>& texts) {
  const std::string success = std::string(kMsgUpgradeSucceeded) + "\n";
  std::vector<std::string> cut;
  for (const std::string& t : texts) {
    cut.push_back(t.rfind(success, 0) == 0 ? kMsgUpgradeSucceeded : t);
  }
  return cut;
}

class ObserverScope {
 public:
  ObserverScope(WorkflowRig& rig, FindUpgradeObserver* o) : rig_(rig) {
    rig_.command.SetObserver(o);
  }
  ~ObserverScope() { rig_.command.SetObserver(nullptr); }

 private:
  WorkflowRig& rig_;
};

struct CommandRun {
  std::vector<ScriptedPrompt::Shown> messages;
  bool started = false;  // a start frame went out
  bool flashed = false;  // the device's flash holds the image
};

inline CommandRun FindAndUpgrade(WorkflowRig& rig, EmulatedDevice& device, const Bytes& image) {
  rig.dir.Write("up.bin", image);
  rig.AnswerModals(ConfirmDeviceList);
  rig.command.Run(rig.shell);
  CommandRun run;
  run.messages = rig.prompt.Messages();
  run.started = !rig.wire.SentOf(CMD_START).empty();
  run.flashed = device.flash().Read(0x1000 * 16, image.size()) == image;
  return run;
}

}  // namespace qv::test
