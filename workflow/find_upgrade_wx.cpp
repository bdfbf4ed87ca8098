// Placeholder until the command lands: the shell links and runs, and the menu item does
// nothing yet.
#include "workflow/find_upgrade.h"

#include "workflow/upgrade_busy.h"

namespace qv {

void RunFindAndUpgrade(ShellAccess&) {
  if (upgradeBusy) return;
}

}  // namespace qv
