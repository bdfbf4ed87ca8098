// The upgrade history's lines of a `quorvel-cli upgrade` run: one per device whose session
// ran, written once its version has been read back. Main thread.
#pragma once

#include <string>

#include "cli/upgrade_job.h"

namespace qv::cli {

// The history entry of unit `u` of `job` (adapter, program and the session's facts).
HistoryEntry HistoryEntryOf(const UpgradeJob& job, const UpgradeUnit& u);

// Appends the line of every device whose session ran to `writer`'s history. A history that
// cannot be written changes nothing in the run: one warning on inv.err says why.
void RecordHistory(const UpgradeJob& job, HistoryWriter& writer);

}  // namespace qv::cli
