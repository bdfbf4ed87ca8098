// The last steps of `quorvel-cli upgrade`: the version read back from each device done, and
// the report. A run that named one DEVICE reports as that device's upgrade: its lines on
// standard output and error and one upgrade document; the others as a fleet: a summary
// line per device and {"ok", "devices": [one upgrade document per device]}. Main thread.
#pragma once

#include "cli/upgrade_job.h"

namespace qv::cli {

// For each device done: "Aggiornamento riuscito !" first when it was named alone, then
// (unless --no-confirm) its identity read again with the whole budget, as it restarts after
// its reset, and judged; a warning goes to inv.err.
void ReadBackVersions(UpgradeJob& job);

// Writes the report and returns the run's exit status: one device's own (0, 1 or 2), or
// for a fleet 0 when every device is done and 1 otherwise.
int ReportUpgrade(const UpgradeJob& job);

}  // namespace qv::cli
