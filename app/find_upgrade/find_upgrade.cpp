#include "app/find_upgrade/find_upgrade.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/device_list/device_list_dlg.h"
#include "app/keep_painted.h"
#include "app/modal_run.h"
#include "app/progress/progress_dlg.h"
#include "app/quit_deferral.h"
#include "app/service_events.h"
#include "app/session_texts.h"
#include "app/shell_access.h"
#include "app/translation.h"
#include "app/window_fleet.h"
#include "platform/i18n.h"
#include "platform/packet_driver.h"
#include "platform/user_prompt.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"
#include "workflow/upgrade_plan.h"
#include "workflow/upgrade_record.h"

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

// Asking: the device list, then the question an older image asks. The chosen device's facts
// for its record, or none when the command ends there.
std::optional<UpgradeRecord> Ask(ShellAccess& shell, QuitDeferral& deferral,
                                 std::optional<wxBusyCursor>& wait) {
  CDeviceListDlg deviceList(shell);
  deviceList.SetQuitDeferral(&deferral);
  deviceList.OnInitDialog();  // before the window shows, under the wait cursor
  if (deferral.QuitDeferred()) return std::nullopt;
  // The wait cursor ends while the list is up rather than being suspended: on wxGTK a
  // suspended one leaves the normal cursor set for every window, which hides the wait
  // cursor a selection shows while it reads the device.
  wait.reset();
  const int answer = RunModal(deviceList);
  wait.emplace();
  // A quit deferred while the list was up is carried out before anything is written.
  if (answer != wxID_OK || deferral.QuitDeferred()) return std::nullopt;
  if (deviceList.selectedDevice.empty()) {
    Prompt(Tx(kMsgTargetNotSelected));
    return std::nullopt;
  }
  UpgradeRecord facts;
  facts.device = deviceList.selectedDevice;
  facts.mac = TargetDevice::DeviceNameToMac(facts.device);
  facts.versionBefore = deviceList.m_currentVersion.ToStdString(wxConvUTF8);
  facts.imageVersion = deviceList.m_upgradeVersion.ToStdString(wxConvUTF8);
  facts.halfWrittenBefore = deviceList.HalfWrittenBefore();
  // The command writes a current device again, as it always has: only an older image asks.
  if (DecideUpgrade({facts.versionBefore, facts.imageVersion, facts.halfWrittenBefore}) ==
          PlanStep::kOlder &&
      Prompt(Tx(kMsgOlderVersion), {PromptButtons::kYesNo, PromptIcon::kExclamation}) !=
          PromptAnswer::kYes) {
    return std::nullopt;
  }
  return facts;
}

// Running: the device of `facts` written with the shell's image on the road, its progress in
// `progress`, its version read back. The member as the road left it (its lock held, for the
// boxes that follow); `finalPhase` what the window showed as the session ended.
FleetMember Write(ShellAccess& shell, QuitDeferral& deferral, CProgressDlg& progress,
                  UpgradeRecord facts, FindUpgradeObserver* observer, std::string& finalPhase) {
  const std::string device = facts.device;
  std::vector<FleetMember> one(1);
  FleetMember& m = one[0];
  m.mac = facts.mac;
  m.path = shell.ImagePath();
  m.settings = shell.Lan().ForSession(shell.KeyWord());
  m.display = &progress;
  m.readBack = true;
  m.own = std::move(facts);
  int pass = 0;
  WindowPasses passes;
  passes.service = [&] {
    deferral.Poll();
    ServiceOneEvent();
    ++pass;
    if (observer && observer->passEnded) observer->passEnded(pass);
  };
  passes.repaint = [&] {
    shell.RepaintNow();
    progress.PaintNow();
    if (observer && observer->repainted) observer->repainted(pass);
    return true;
  };
  FleetHooks hooks = WindowFleetHooks(shell, std::move(passes));
  hooks.onStarted = [&](size_t) {
    progress.Create();
    deferral.SetProgress(&progress, device);
    if (observer && observer->progressShown) observer->progressShown(progress);
  };
  hooks.onEnd = [&](size_t) {
    if (m.Record().outcome != UpgradeOutcome::kDone) return;
    finalPhase = progress.m_strStatus;
    progress.m_strStatus = ReadingVersionText(device);
    progress.UpdateData();
    progress.PaintNow();
  };
  shell.ShowStatus(FillIn(Tx(kWritingStatus), {device}));
  {
    QuitDeferral::Wait writing(&deferral, nullptr, device, true);
    RunFromWindow(shell, one, hooks);
  }
  shell.ShowStatus("");
  return std::move(one[0]);
}

// Reporting: the box the upgrade ends with, over the progress window, then the working
// directory set back. A session that never started ends without either.
void Report(ShellAccess& shell, CProgressDlg& progress, const FleetMember& m,
            const std::string& finalPhase) {
  const UpgradeRecord& record = m.Record();
  const UpgradeOutcome outcome = record.outcome;
  if (outcome == UpgradeOutcome::kStartFailed || outcome == UpgradeOutcome::kStartNotSent) return;
  if (outcome == UpgradeOutcome::kLocked) {
    Prompt(m.lock.refusalShown(), {PromptButtons::kOk, PromptIcon::kExclamation});
    return;
  }
  if (outcome == UpgradeOutcome::kDone) {
    // Behind the final box the window shows the phase the upgrade ended in.
    if (!finalPhase.empty()) {
      progress.m_strStatus = finalPhase;
      progress.UpdateData();
      progress.PaintNow();
    }
    const ReadBackBox box = JudgeReadBackBox(record.device, record.versionBefore,
                                             record.imageVersion, record.versionAfter);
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

}  // namespace

void FindUpgradeCommand::RunSteps(ShellAccess& shell, QuitDeferral& deferral) {
  std::optional<wxBusyCursor> wait(std::in_place);
  std::optional<UpgradeRecord> facts = Ask(shell, deferral, wait);
  if (!facts || !shell.UpgradesMayStart()) return;
  wait.reset();
  wait.emplace();
  CProgressDlg progress;
  const LinkLine linkLine(shell.Port(), progress);
  std::string finalPhase;  // what the window showed as the session ended
  const FleetMember ran =
      Write(shell, deferral, progress, std::move(*facts), observer_, finalPhase);
  Report(shell, progress, ran, finalPhase);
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
