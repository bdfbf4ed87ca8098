/*
 * Turns a unit's session into a history entry and appends it at most once. RecordUnit decides
 * whether there is anything to record, HistoryEntryOf joins the image facts taken at the session's
 * start with its results, and RecordHistory goes on to the next unit after a failed write.
 */
#include "cli/history_record.h"

#include "cli/cli_common.h"
#include "platform/packet_driver.h"
#include "workflow/device_list.h"

namespace qv::cli {

HistoryEntry HistoryEntryOf(const UpgradeJob& job, const UpgradeUnit& u) {
  HistoryEntry e = u.imageFacts;
  e.time = u.startedAt ? IsoTimeText(*u.startedAt) : "";
  e.program = kToolName;
  e.programVersion = kToolVersion;
  if (job.port) e.adapter = InterfaceNameFromAdapterName(job.port->AdapterName());
  e.device = u.device;
  e.mac = FormatMac(u.mac);
  e.versionBefore = VersionText(u.deviceRec);
  // The image facts may lack a path; the unit's file then stands in.
  if (e.imagePath.empty()) e.imagePath = u.file;
  e.imageVersion = VersionText(u.imageRec);
  e.outcome = OutcomeName(u.outcome);
  e.result = u.result;
  e.message = MessageOrReason(u.end);
  e.versionAfter = u.versionAfter;
  // Without a read-back the entry counts as not confirmed.
  e.confirmed = u.readBack && u.readBack->confirmed;
  e.seconds = u.seconds;
  return e;
}

std::optional<std::string> RecordUnit(const UpgradeJob& job, UpgradeUnit& u) {
  // A device another program holds was never written: nothing happened to record.
  if (!job.history || u.recorded || u.refused || !u.startedAt ||
      u.outcome == UpgradeOutcome::kLocked) {
    return std::nullopt;
  }
  // Set before the append, so a unit whose write fails is neither tried nor warned of again.
  u.recorded = true;
  const std::optional<std::string> why = job.history->Append(HistoryEntryOf(job, u));
  if (!why) return std::nullopt;
  return std::string(kToolName) + ": warning: the upgrade history cannot be written: " + *why;
}

void RecordHistory(UpgradeJob& job) {
  for (UpgradeUnit& u : job.units) {
    if (std::optional<std::string> warning = RecordUnit(job, u)) WriteLines(job.inv.err, *warning);
  }
}

}  // namespace qv::cli
