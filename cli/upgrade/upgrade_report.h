// The last steps of `quorvel-cli upgrade`: the version read back from each device done, and
// the report. A run that named one DEVICE reports as that device's upgrade: its lines on
// standard output and error and one upgrade document; the others as a fleet: a summary
// line per device and {"ok", "devices": [one upgrade document per device]}. Main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/upgrade/upgrade_job.h"
#include "image/identity_record.h"
#include "platform/live_text.h"

namespace qv::cli {

// The identity `u` gave after its reset (none when it did not answer, or `stopped` when a
// request ended the read-back), judged against the image: u.versionAfter and u.readBack
// set, the warning for inv.err in it.
void TakeReadBack(UpgradeUnit& u, const std::optional<IdentityRecord>& after, bool stopped);

// The --json document a third request leaves on standard output: the report as it would
// stand, with each unit i where `writing[i]` abandoned and half-written, ok false, its
// frames, phase, block and seconds as they stand when the document is written.
LiveText AbandonDocument(const UpgradeJob& job, const std::vector<bool>& writing);

// Writes the report and returns the run's exit status: one device's own (0, 1 or 2), or
// for a fleet 0 when every device is done and 1 otherwise.
int ReportUpgrade(const UpgradeJob& job);

}  // namespace qv::cli
