// The older-version question of `quorvel-cli upgrade`: one question on the terminal for
// every device whose image is older than what it runs, answered y or N. Main thread.
#pragma once

#include "cli/upgrade_job.h"

namespace qv::cli {

// Asks about the paired devices whose image is older (NeedsOlderVersionQuestion), unless
// --yes; with no terminal to ask on the answer is no. Those devices are refused on a no,
// with a line on inv.err that says why.
void AskAboutOlder(UpgradeJob& job);

}  // namespace qv::cli
