// The run step of `quorvel-cli upgrade`: the sessions of every paired device on the
// upgrades' one road (workflow/upgrade_fleet.h), side by side (at most --jobs at once), each
// with its progress display, the requests to stop held and the link watched meanwhile. Main
// thread; job.port must be bound.
#pragma once

#include <string>

#include "cli/upgrade_job.h"

namespace qv::cli {

// How the session of `device` with `file` ends; kDone ends with "Aggiornamento riuscito !"
// and status 0, a failure with its message and, as its reason, where and why it stopped.
UnitEnd SessionEnd(const std::string& device, UpgradeOutcome outcome, const SessionStop& stop,
                   const std::string& file);

// Runs the upgrade of every device not refused and fills in what its session did. Progress
// goes to inv.err as the options say, in the same form whatever the number of devices,
// except that a terminal or a pipe shows several devices as one line each.
void RunSessions(UpgradeJob& job);

}  // namespace qv::cli
