// The find-and-upgrade command (command 32777, "Trova dispositivi"): the device list dialog,
// the version question, the upgrade with its progress window and the final message.
//
// The view's handler OnFindDevices calls RunFindAndUpgrade and does nothing else, so the
// whole command lives in the workflow layer. Runs on the GUI thread and returns when the
// command has ended; while an upgrade runs it keeps the window system serviced itself.
#pragma once

#include <functional>

namespace qv {

class ShellAccess;
class CProgressDlg;

// What a test may watch of a run; every member may be empty.
struct FindUpgradeObserver {
  std::function<void(CProgressDlg&)> progressShown;  // the progress window is up
  std::function<void(int pass)> passEnded;           // pass 1, 2, ... of the polling loop
  std::function<void(int pass)> repainted;           // the forced repaint after `pass`
};

// Installs `observer` (not owned) for the runs that follow; nullptr removes it.
void SetFindUpgradeObserver(FindUpgradeObserver* observer);

// Runs the command once for `shell` (the document's image path, the start directory, the
// repaint of the main window). A second call while an upgrade runs does nothing.
void RunFindAndUpgrade(ShellAccess& shell);

}  // namespace qv
