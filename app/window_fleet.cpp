/*
 * Builds the hooks and arguments of an upgrade run from the shell, whose reference the lambdas
 * keep, so it must outlive them.
 */
#include "app/window_fleet.h"

#include <memory>
#include <string>
#include <utility>

#include "app/shell_access.h"

namespace qv {

FleetHooks WindowFleetHooks(ShellAccess& shell, WindowPasses passes) {
  FleetHooks hooks;
  hooks.maxWaitMs = kReceiveWaitMs;
  // The count sits behind a shared pointer so that copies of this hook advance the same one.
  hooks.eachPass = [passes = std::move(passes), sincePaint = std::make_shared<int>(0)] {
    if (passes.service) passes.service();
    // Passes 1 to 11 return here and the 12th asks; a refusal leaves the count at 12, so the 13th
    // asks again.
    if (++*sincePaint < kRepaintEvery) return;
    if (!passes.repaint || passes.repaint()) *sincePaint = 0;
  };
  hooks.history = shell.History();
  hooks.historyNotWritten = [&shell](const std::string& why) { shell.HistoryNotWritten(why); };
  hooks.store = shell.Store();
  hooks.storeNotWritten = [&shell](const std::string& why) { shell.StoreNotWritten(why); };
  return hooks;
}

void RunFromWindow(ShellAccess& shell, std::vector<FleetMember>& members, const FleetHooks& hooks) {
  RunUpgrades(shell.Port(), shell.SessionClock(), members, 0, hooks);
}

}  // namespace qv
