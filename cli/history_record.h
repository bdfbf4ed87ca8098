// The upgrade history's lines of a `quorvel-cli upgrade` run: one per device whose session
// ran, written as soon as it has ended (with its read-back, when one is made), so a run
// ended early keeps the lines of the devices done by then. Main thread.
#pragma once

#include <optional>
#include <string>

#include "cli/upgrade_job.h"

namespace qv::cli {

// The history entry of unit `u` of `job` (adapter, program and the session's facts).
HistoryEntry HistoryEntryOf(const UpgradeJob& job, const UpgradeUnit& u);

// Appends `u`'s line to job.history once, when its session ran. A history that cannot be
// written changes nothing in the run: the warning line for standard error is returned the
// first time, none after.
std::optional<std::string> RecordUnit(const UpgradeJob& job, UpgradeUnit& u);

// RecordUnit for every unit not recorded yet, the warning written on inv.err.
void RecordHistory(UpgradeJob& job);

}  // namespace qv::cli
