#include "app/find_upgrade/find_upgrade.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <optional>
#include <string>

#include "app/device_list/device_list_dlg.h"
#include "app/modal_run.h"
#include "app/progress/progress_dlg.h"
#include "app/shell_access.h"
#include "platform/user_prompt.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/quit_request.h"
#include "workflow/upgrade_busy.h"
#include "workflow/upgrade_run.h"

namespace qv {
namespace {

FindUpgradeObserver* g_observer = nullptr;

// A box or a modal dialog shows the normal cursor; the wait cursor comes back after it.
PromptAnswer Prompt(const std::string& text, PromptStyle style = {}) {
  wxBusyCursorSuspender normalCursor;
  return UserPrompt::Current().MessageBox(text, style);
}

// One native event if one waits; else the events wx itself has queued (posted commands,
// CallAfter), which a native event loop does not report as waiting.
void ServiceWindowSystemOnce() {
  if (!wxTheApp) return;
  if (wxTheApp->Pending()) {
    wxTheApp->Dispatch();
  } else if (wxTheApp->HasPendingEvents()) {
    wxTheApp->ProcessPendingEvents();
  }
}

void RunCommand(ShellAccess& shell) {
  std::optional<wxBusyCursor> wait(std::in_place);
  CDeviceListDlg deviceList(shell.Port());
  deviceList.OnInitDialog();  // before the window shows, under the wait cursor
  // The wait cursor ends while the list is up rather than being suspended: on wxGTK a
  // suspended one leaves the normal cursor set for every window, which hides the wait
  // cursor a selection shows while it reads the device.
  wait.reset();
  const int answer = RunModal(deviceList);
  wait.emplace();
  if (answer != wxID_OK) return;
  if (selectedDevice.empty()) {
    Prompt(kMsgTargetNotSelected);
    return;
  }
  if (NeedsOlderVersionQuestion(deviceList.m_currentVersion.ToStdString(wxConvUTF8),
                                deviceList.m_upgradeVersion.ToStdString(wxConvUTF8)) &&
      Prompt(kMsgOlderVersion, {PromptButtons::kYesNo, PromptIcon::kExclamation}) !=
          PromptAnswer::kYes) {
    return;
  }

  TargetDevice target(shell.Port());
  wait.reset();
  wait.emplace();
  const MacAddress mac = TargetDevice::DeviceNameToMac(selectedDevice);

  CProgressDlg progress;
  CUpgradeDlg upgrade(progress);
  int pass = 0;
  UpgradeHooks hooks;
  hooks.showProgress = [&] {
    progress.Create();
    if (g_observer && g_observer->progressShown) g_observer->progressShown(progress);
  };
  hooks.serviceMessage = [&] {
    ServiceWindowSystemOnce();
    ++pass;
    if (g_observer && g_observer->passEnded) g_observer->passEnded(pass);
  };
  hooks.repaint = [&] {
    shell.RepaintNow();
    progress.PaintNow();
    if (g_observer && g_observer->repainted) g_observer->repainted(pass);
  };
  const UpgradeOutcome outcome = RunUpgrade(target, mac, shell.ImagePath(), upgrade, hooks);
  if (outcome == UpgradeOutcome::kStartFailed || outcome == UpgradeOutcome::kStartNotSent) {
    return;
  }
  if (const char* message = OutcomeMessage(outcome)) {
    const PromptIcon icon =
        outcome == UpgradeOutcome::kDone ? PromptIcon::kInformation : PromptIcon::kExclamation;
    Prompt(message, {PromptButtons::kOk, icon});
  }
  // Set back before the progress window goes, as the command has always done.
  const std::string startDir = shell.StartDir();
  if (!startDir.empty() && ::wxSetWorkingDirectory(wxString::FromUTF8(startDir)) == false) {
    wxLogDebug("cannot return to %s", startDir);
  }
}

}  // namespace

void SetFindUpgradeObserver(FindUpgradeObserver* observer) { g_observer = observer; }

void RunFindAndUpgrade(ShellAccess& shell) {
  if (upgradeBusy) return;
  {
    UpgradeBusyScope busy;
    RunCommand(shell);
  }
  // A quit asked for during the upgrade takes effect now that it is over.
  if (TakeHeldQuit() && wxTheApp) wxTheApp->ExitMainLoop();
}

}  // namespace qv
