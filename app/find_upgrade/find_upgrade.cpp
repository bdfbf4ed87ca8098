#include "app/find_upgrade/find_upgrade.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <optional>
#include <string>

#include "app/device_list/device_list_dlg.h"
#include "app/keep_painted.h"
#include "app/modal_run.h"
#include "app/progress/progress_dlg.h"
#include "app/quit_deferral.h"
#include "app/service_events.h"
#include "app/session_texts.h"
#include "app/shell_access.h"
#include "app/translation.h"
#include "platform/i18n.h"
#include "platform/packet_driver.h"
#include "platform/user_prompt.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/upgrade_record.h"
#include "workflow/upgrade_run.h"

namespace qv {
namespace {

// A box or a modal dialog shows the normal cursor; the wait cursor comes back after it.
PromptAnswer Prompt(const std::string& text, PromptStyle style = {}) {
  wxBusyCursorSuspender normalCursor;
  return UserPrompt::Current().ShowMessage(text, style);
}

// The progress window's link line while it lives.
class LinkLine {
 public:
  LinkLine(PacketPort& port, CProgressDlg& progress) : port_(port) {
    const std::string iface = port.ShownName();
    port.SetLinkListener([&progress, iface](bool up, const std::string&) {
      progress.SetLinkLine(up ? std::string() : LinkDownLine(iface));
    });
  }
  ~LinkLine() { port_.SetLinkListener(nullptr); }
  LinkLine(const LinkLine&) = delete;
  LinkLine& operator=(const LinkLine&) = delete;

 private:
  PacketPort& port_;
};

}  // namespace

void FindUpgradeCommand::RunSteps(ShellAccess& shell, QuitDeferral& deferral) {
  std::optional<wxBusyCursor> wait(std::in_place);
  CDeviceListDlg deviceList(shell);
  deviceList.SetQuitDeferral(&deferral);
  deviceList.OnInitDialog();  // before the window shows, under the wait cursor
  if (deferral.QuitDeferred()) return;
  // The wait cursor ends while the list is up rather than being suspended: on wxGTK a
  // suspended one leaves the normal cursor set for every window, which hides the wait
  // cursor a selection shows while it reads the device.
  wait.reset();
  const int answer = RunModal(deviceList);
  wait.emplace();
  // A quit deferred while the list was up is carried out before anything is written.
  if (answer != wxID_OK || deferral.QuitDeferred()) return;
  if (deviceList.selectedDevice.empty()) {
    Prompt(Tx(kMsgTargetNotSelected));
    return;
  }
  if (NeedsOlderVersionQuestion(deviceList.m_currentVersion.ToStdString(wxConvUTF8),
                                deviceList.m_upgradeVersion.ToStdString(wxConvUTF8)) &&
      Prompt(Tx(kMsgOlderVersion), {PromptButtons::kYesNo, PromptIcon::kExclamation}) !=
          PromptAnswer::kYes) {
    return;
  }

  if (!shell.UpgradesMayStart()) return;

  TargetDevice target(shell.Port(), shell.SessionClock(), shell.Lan().ForSession(shell.KeyWord()));
  wait.reset();
  wait.emplace();
  const std::string device = deviceList.selectedDevice;
  const MacAddress mac = TargetDevice::DeviceNameToMac(device);

  CProgressDlg progress;
  const LinkLine linkLine(shell.Port(), progress);
  CUpgradeDlg upgrade(progress);
  int pass = 0;
  UpgradeHooks hooks;
  hooks.showProgress = [&] {
    progress.Create();
    deferral.SetProgress(&progress, device);
    if (observer_ && observer_->progressShown) observer_->progressShown(progress);
  };
  hooks.serviceMessage = [&] {
    deferral.Poll();
    ServiceOneEvent();
    ++pass;
    if (observer_ && observer_->passEnded) observer_->passEnded(pass);
  };
  hooks.repaint = [&] {
    shell.RepaintNow();
    progress.PaintNow();
    if (observer_ && observer_->repainted) observer_->repainted(pass);
  };
  hooks.readBack = true;
  std::string finalPhase;  // what the window showed as the session ended
  hooks.readingBack = [&] {
    finalPhase = progress.m_strStatus;
    progress.m_strStatus = ReadingVersionText(device);
    progress.UpdateData();
    progress.PaintNow();
  };
  hooks.history = shell.History();
  hooks.historyNotWritten = [&shell](const std::string& why) { shell.HistoryNotWritten(why); };
  hooks.store = shell.Store();
  hooks.storeNotWritten = [&shell](const std::string& why) { shell.StoreNotWritten(why); };
  UpgradeRecord record;
  record.device = device;
  record.mac = mac;
  record.versionBefore = deviceList.m_currentVersion.ToStdString(wxConvUTF8);
  record.imageVersion = deviceList.m_upgradeVersion.ToStdString(wxConvUTF8);
  record.halfWrittenBefore = deviceList.HalfWrittenBefore();
  UpgradeOutcome outcome;
  UpgradeLock upgradeLock;  // the run's lock on the device, kept through the read-back
  shell.ShowStatus(FillIn(Tx(kWritingStatus), {device}));
  {
    QuitDeferral::Wait writing(&deferral, nullptr, device, true);
    outcome = RunUpgrade(target, mac, shell.ImagePath(), upgrade, hooks, &upgradeLock, &record);
  }
  shell.ShowStatus("");
  if (outcome == UpgradeOutcome::kStartFailed || outcome == UpgradeOutcome::kStartNotSent) return;
  if (outcome == UpgradeOutcome::kLocked) {
    Prompt(upgradeLock.refusalShown(), {PromptButtons::kOk, PromptIcon::kExclamation});
    return;
  }
  if (outcome == UpgradeOutcome::kDone) {
    // Behind the final box the window shows the phase the upgrade ended in.
    if (!finalPhase.empty()) {
      progress.m_strStatus = finalPhase;
      progress.UpdateData();
      progress.PaintNow();
    }
    const ReadBackBox box =
        JudgeReadBackBox(device, record.versionBefore, record.imageVersion, record.versionAfter);
    Prompt(box.text, {PromptButtons::kOk, box.icon});
  } else if (const char* message = OutcomeMessage(outcome)) {
    Prompt(Tx(message), {PromptButtons::kOk, PromptIcon::kExclamation});
  }
  // Set back before the progress window goes, as the command has always done.
  const std::string startDir = shell.StartDir();
  if (!startDir.empty() && ::wxSetWorkingDirectory(wxString::FromUTF8(startDir)) == false) {
    wxLogDebug("cannot return to %s", startDir);
  }
}

void FindUpgradeCommand::Run(ShellAccess& shell) {
  if (upgradeBusy()) return;
  bool quit;
  {
    QuitDeferral deferral;
    deferral_ = &deferral;
    RunSteps(shell, deferral);
    quit = deferral.QuitDeferred();
    deferral_ = nullptr;
  }
  // A quit asked for meanwhile takes effect now that the command is over.
  if (quit && wxTheApp) wxTheApp->ExitMainLoop();
}

bool FindUpgradeCommand::DeferQuit() {
  if (deferral_ == nullptr) return false;
  deferral_->DeferQuit();
  return true;
}

}  // namespace qv
