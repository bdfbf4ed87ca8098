// The first steps of `quorvel-cli upgrade`: the command's words read into its devices and
// FILE, then every device paired with its image (FILE, or the catalogue walk after a
// search). Main thread.
#pragma once

#include <string>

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
// A device that runs the image's version already is not written (unless --reinstall): it
// ends with AlreadyCurrentText and status 0.
int PairUnits(UpgradeJob& job);

// "ZK000001 already runs 0201".
std::string AlreadyCurrentText(const std::string& device, const std::string& version);

}  // namespace qv::cli
