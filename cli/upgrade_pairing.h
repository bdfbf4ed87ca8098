// The first steps of `quorvel-cli upgrade`: the command's words read into its devices and
// FILE, then every device paired with its image (FILE, or the catalogue walk after a
// search). Main thread.
#pragma once

#include "cli/command.h"
#include "cli/upgrade_job.h"

namespace qv::cli {

// DEVICE (one word, or a list with commas; a device named twice is kept once) or --all, and
// FILE with its record read before the wire is touched. kExitOk, or the status after the
// usage error or the bad FILE was reported.
int ReadTargets(UpgradeJob& job, const Command& command);

// Needs job.port. Writes the catalogue and searches when the walk or --all needs it, then
// reads each device's identity and pairs it; a device that cannot be paired is refused
// with its message. kExitOk, or the status after a failure of the whole run was reported
// (the search could not broadcast; --all found nobody).
int PairUnits(UpgradeJob& job);

}  // namespace qv::cli
