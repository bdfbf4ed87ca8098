#include "cli/fleet_upgrade.h"

#include "cli/cli_common.h"

namespace qv::cli {

// Sessions side by side need the session object that replaces the protocol's globals; until
// it is here the run stops before anything is sent.
int RunFleetUpgrade(const Invocation& inv) {
  return ToolFailure(inv, "upgrade: several devices in one run is not built yet",
                     kExitDeviceFailed);
}

}  // namespace qv::cli
