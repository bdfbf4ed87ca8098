#include "cli/upgrade_report.h"

#include <ostream>
#include <sstream>
#include <string>

#include "cli/cli_common.h"
#include "cli/json.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

// The exit status of a run of `u` alone.
int StatusOf(const UpgradeUnit& u) {
  if (u.refused) return u.refused->status;
  if (u.outcome != UpgradeOutcome::kDone) return u.end.status;
  return u.readBack ? u.readBack->status : kExitOk;
}

// The upgrade document of one device, whatever way it ended.
UpgradeReport ReportOf(const UpgradeUnit& u) {
  UpgradeReport r;
  r.device = u.device;
  r.mac = u.mac;
  r.file = u.file;
  r.deviceVersion = VersionText(u.deviceRec);
  r.imageVersion = VersionText(u.imageRec);
  const UnitEnd& end = u.refused ? *u.refused : u.end;
  r.outcome = u.refused ? "refused" : OutcomeName(u.outcome);
  r.message = MessageOrReason(end);
  if (!end.reason.empty()) r.error = end.reason;
  if (!u.refused) {
    r.result = u.result;
    r.framesSent = u.framesSent;
    r.seconds = u.seconds;
    r.versionAfter = u.versionAfter;
    if (u.startedAt) r.started = IsoTimeText(*u.startedAt);
    if (u.endedAt) r.ended = IsoTimeText(*u.endedAt);
  }
  if (u.readBack) {
    r.confirmed = u.readBack->confirmed;
    if (u.readBack->status != kExitOk) r.error = u.readBack->warning;
  }
  r.ok = StatusOf(u) == kExitOk;
  return r;
}

int ReportAlone(const UpgradeJob& job) {
  const Invocation& inv = job.inv;
  const UpgradeUnit& u = job.units.front();
  // A device that could not be paired ends as any failure of the tool does.
  if (u.refused && !u.askedRefusal) {
    return Failure(inv, u.refused->status, u.refused->message, u.refused->reason);
  }
  if (inv.options.json) WriteDocument(inv, UpgradeJson(ReportOf(u)));
  if (u.refused) return u.refused->status;  // its line came with the question
  if (u.outcome != UpgradeOutcome::kDone) {
    return Failure(inv, u.end.status, u.end.message, u.end.reason);
  }
  if (u.readBack && !u.readBack->line.empty() && !inv.options.json) {
    inv.out << u.readBack->line << '\n';
  }
  return StatusOf(u);
}

std::string SummaryText(const UpgradeUnit& u, const UpgradeReport& r) {
  if (u.askedRefusal) return "refused: the image is older than the device's version";
  if (u.refused || u.outcome != UpgradeOutcome::kDone) return r.message.value_or("");
  if (r.ok) return "done";
  return "runs " + u.versionAfter.value_or("?") + ", not the image's " + r.imageVersion;
}

int ReportFleet(const UpgradeJob& job) {
  bool allDone = true;
  Json devices = Json::array();
  std::ostringstream summary;
  for (const UpgradeUnit& u : job.units) {
    const UpgradeReport r = ReportOf(u);
    allDone = allDone && r.ok;
    devices.push_back(UpgradeJson(r));
    const std::string after = r.versionAfter.value_or(r.imageVersion);
    summary << u.device << "  " << (r.deviceVersion.empty() ? "-" : r.deviceVersion) << " -> "
            << (after.empty() ? "-" : after) << "  " << SummaryText(u, r) << '\n';
  }
  if (job.inv.options.json) {
    Json doc = Json::object();
    doc["ok"] = allDone;
    doc["devices"] = devices;
    WriteDocument(job.inv, doc);
  } else {
    std::string text = summary.str();
    if (!text.empty()) text.pop_back();  // WriteLines ends the last line itself
    WriteLines(job.inv.out, text);
  }
  return allDone ? kExitOk : kExitDeviceFailed;
}

}  // namespace

void ReadBackVersions(UpgradeJob& job) {
  const Invocation& inv = job.inv;
  for (UpgradeUnit& u : job.units) {
    if (u.refused || u.outcome != UpgradeOutcome::kDone) continue;
    if (job.alone && !inv.options.json) inv.out << kMsgUpgradeSucceeded << '\n' << std::flush;
    if (inv.options.noConfirm) continue;
    IdentityRecord after;
    SegmentSettings device = job.segment;
    device.typeMode = u.typeMode;
    if (ReadIdentityWaiting(inv, job.line, *job.port, device, u.device, after)) {
      u.versionAfter = VersionText(after);
    }
    u.readBack =
        JudgeReadBack(u.device, VersionText(u.deviceRec), VersionText(u.imageRec), u.versionAfter);
    if (!u.readBack->warning.empty()) WriteLines(inv.err, u.readBack->warning);
  }
}

int ReportUpgrade(const UpgradeJob& job) { return job.alone ? ReportAlone(job) : ReportFleet(job); }

}  // namespace qv::cli
