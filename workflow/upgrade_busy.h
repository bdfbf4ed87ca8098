// The process-wide mark that an upgrade is running.
//
// The find-and-upgrade command sets it for the whole command (UpgradeBusyScope) and keeps
// the window system serviced meanwhile; the shell refuses everything that would end or
// disturb the session while it is set: closing the main window, the exit command, New, Open
// and the key word command (the About box may still open). GUI thread only.
#pragma once

namespace qv {

extern bool upgradeBusy;

// Sets upgradeBusy for the lifetime of a scope; clears it on every way out.
class UpgradeBusyScope {
 public:
  UpgradeBusyScope() { upgradeBusy = true; }
  ~UpgradeBusyScope() { upgradeBusy = false; }
  UpgradeBusyScope(const UpgradeBusyScope&) = delete;
  UpgradeBusyScope& operator=(const UpgradeBusyScope&) = delete;
};

}  // namespace qv
