// `upgrade --all [FILE]` and `upgrade DEV1,DEV2,... [FILE]`: several devices in one run,
// at most --jobs sessions at once. The single upgrade's command hands such a run over here;
// each device's outcome is one UpgradeJson document (cli/json.h). Main thread.
#pragma once

#include "cli/command.h"

namespace qv::cli {

// Runs the upgrade of several devices as the options and words of `inv` name them and
// returns the exit status.
int RunFleetUpgrade(const Invocation& inv);

}  // namespace qv::cli
