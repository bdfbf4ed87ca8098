// The run of `quorvel-cli upgrade` on the upgrades' one road (workflow/upgrade_fleet.h):
// every device's identity read side by side, each paired as soon as it answers (FILE, or
// the walk) and started as soon as the older-version question allows; the sessions side by
// side (at most --jobs at once), each with its progress display; then each device's
// identity read again after its reset. From the first start frame on the requests to stop
// are deferred (one ends the read-backs early) and the link is watched. Main thread; job.port
// must be bound.
#pragma once

#include <string>

#include "cli/upgrade/upgrade_job.h"

namespace qv::cli {

// How the session of `device` with `file` (its header found by `keyword`) ends; kDone ends
// with "Aggiornamento riuscito !" and status 0, a failure with its message and, as its
// reason, where and why it stopped.
UnitEnd SessionEnd(const std::string& device, UpgradeOutcome outcome, const SessionStop& stop,
                   const std::string& file, const Keyword& keyword);

// Runs every device not refused yet from its identity read to its read-back and fills in
// what became of it. Progress goes to inv.err as the options say, in the same form whatever
// the number of devices, except that a terminal or a pipe shows several devices as one line
// each. "Aggiornamento riuscito !" comes on inv.out as soon as a device named alone is done.
void RunFleet(UpgradeJob& job);

}  // namespace qv::cli
