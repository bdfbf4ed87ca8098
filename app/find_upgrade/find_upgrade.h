// The find-and-upgrade command (command 32777, "Trova dispositivi"): the device list dialog,
// the version question, the upgrade with its progress window, the version read back and
// the final message.
//
// The view owns one FindUpgradeCommand and its handler OnFindDevices calls Run. Runs on the
// GUI thread and returns when the command has ended; while it waits on the wire it keeps the
// windows painted, and while an upgrade runs it keeps the window system serviced itself.
// Every way of ending the program is deferred meanwhile (QuitDeferral) and carried out at the end.
#pragma once

#include <functional>

namespace qv {

class CProgressDlg;
class QuitDeferral;
class ShellAccess;

// What a test may watch of a run; every member may be empty.
struct FindUpgradeObserver {
  std::function<void(CProgressDlg&)> progressShown;  // the progress window is up
  std::function<void(int pass)> passEnded;           // pass 1, 2, ... of the polling loop
  std::function<void(int pass)> repainted;           // the forced repaint after `pass`
};

class FindUpgradeCommand {
 public:
  // Runs the command once for `shell` (the document's image path, the start directory, the
  // port, the repaint of the main window). A second call while it runs does nothing. A quit
  // deferred meanwhile ends the main loop once the command has ended.
  void Run(ShellAccess& shell);

  // True exactly while Run runs: the shell refuses New, Open and the key word meanwhile.
  bool upgradeBusy() const { return deferral_ != nullptr; }
  // A request to end the main loop: deferred (true) while the command runs, else false.
  bool DeferQuit();

  // Installs `observer` (not owned) for the runs that follow; nullptr removes it.
  void SetObserver(FindUpgradeObserver* observer) { observer_ = observer; }

 private:
  // Asks (the device list, the older-version question), writes the device on the road and
  // reports its end.
  void RunSteps(ShellAccess& shell, QuitDeferral& deferral);

  QuitDeferral* deferral_ = nullptr;  // while Run runs
  FindUpgradeObserver* observer_ = nullptr;
};

}  // namespace qv
