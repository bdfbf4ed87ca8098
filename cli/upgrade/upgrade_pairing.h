// The first steps of `quorvel-cli upgrade`: the command's words read into its devices and
// FILE, then every device paired with its image (FILE, or the catalogue walk after a
// search). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/upgrade/upgrade_job.h"

namespace qv::cli {

// DEVICE (one word, or a list with commas; a device named twice is kept once) or --all, and
// FILE with its record read before the wire is touched. kExitOk, or the status after the
// usage error or the bad FILE was reported.
int ReadTargets(UpgradeJob& job, const Command& command);

// Needs job.port. Writes the catalogue and searches when the walk or --all needs it (a
// listed device the search did not find is refused). kExitOk, or the status after a
// failure of the whole run was reported (the search could not broadcast; --all found
// nobody).
int SearchUnits(UpgradeJob& job);

// Pairs `u` once its identity read has ended (u.record.identityBefore filled when `answeredType` is
// set): FILE checked against it, or the walk; a device that cannot be paired is refused
// with its message, and one that runs the image's version already is not written (unless
// --reinstall): it ends with AlreadyCurrentText and status 0. A device that job.sessions
// says was last left half-written is written whatever it claims, after a line that says so.
void PairIdentified(UpgradeJob& job, UpgradeUnit& u, std::optional<uint16_t> answeredType);

// "ZK000001 already runs 0201; --reinstall writes it anyway".
// The decision the run takes for `u` (DecideUpgrade once paired, or what refused it): the
// same for a real run and for --dry-run's plan.
PlanStep PlanOf(const UpgradeJob& job, const UpgradeUnit& u);

Text AlreadyCurrentText(const std::string& device, const std::string& version);
// "ZK000003 was left half-written by the upgrade of 2026-12-19 03:02; writing it again".
Text HalfWrittenBeforeText(const std::string& device, const std::string& when);

}  // namespace qv::cli
