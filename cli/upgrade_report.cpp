#include "cli/upgrade_report.h"

#include <ostream>
#include <sstream>
#include <string>

#include "cli/cli_common.h"
#include "cli/json.h"
#include "cli/stop_text.h"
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
  // No version is made up for a device that never answered, nor for an image never chosen.
  if (u.identified) r.deviceVersion = VersionText(u.deviceRec);
  if (!u.file.empty()) r.imageVersion = VersionText(u.imageRec);
  const UnitEnd& end = u.refused ? *u.refused : u.end;
  r.outcome = u.current ? "current" : u.refused ? "refused" : OutcomeName(u.outcome);
  r.message = MessageOrReason(end);
  if (!end.reason.empty()) r.error = end.reason;
  if (!u.refused) {
    r.result = u.result;
    r.framesSent = u.framesSent;
    r.seconds = u.seconds;
    r.versionAfter = u.versionAfter;
    if (u.stop.cause != StopCause::kNone) {
      r.phase = StopPhaseName(u.stop);
      if (StopHasBlock(u.stop)) r.block = u.stop.block;
      r.halfWritten = u.stop.halfWritten;
    }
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
  if (u.current) {
    if (inv.options.json) {
      WriteDocument(inv, UpgradeJson(ReportOf(u)));
    } else {
      inv.out << u.refused->message << '\n';
    }
    return kExitOk;
  }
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

// A device done: its old version, an arrow to the one it runs now, and "done" or what is
// wrong with that version.
std::string DoneSummary(const UpgradeUnit& u, const UpgradeReport& r) {
  const std::string after = r.versionAfter.value_or(r.imageVersion);
  std::string text = r.deviceVersion + " -> " + after + "  ";
  if (r.ok) return text + "done";
  return text + "runs " + u.versionAfter.value_or("?") + ", not the image's " + r.imageVersion;
}

// Any other device: the version it runs (an arrow would read as a change) and why it ended
// so, on one line.
std::string OtherSummary(const UpgradeUnit& u, const UpgradeReport& r) {
  std::string text = (r.deviceVersion.empty() ? "-" : r.deviceVersion) + "  ";
  if (u.current) return text + "already runs the image's version";
  if (u.askedRefusal) return text + "refused: the image is older than the device's version";
  if (!u.refused && u.stop.cause != StopCause::kNone) return text + StopSummary(u.stop);
  return text + OneLine(r.message.value_or(""));
}

int ReportFleet(const UpgradeJob& job) {
  bool allDone = true;
  Json devices = Json::array();
  std::ostringstream summary;
  for (const UpgradeUnit& u : job.units) {
    const UpgradeReport r = ReportOf(u);
    allDone = allDone && r.ok;
    devices.push_back(UpgradeJson(r));
    const bool done = !u.refused && u.outcome == UpgradeOutcome::kDone;
    summary << u.device << "  " << (done ? DoneSummary(u, r) : OtherSummary(u, r)) << '\n';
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

void TakeReadBack(UpgradeUnit& u, const std::optional<IdentityRecord>& after, bool stopped) {
  if (after) u.versionAfter = VersionText(*after);
  const std::string image = VersionText(u.imageRec);
  u.readBack = JudgeReadBack(u.device, VersionText(u.deviceRec), image, u.versionAfter);
  if (stopped) {
    u.readBack->warning = std::string(kToolName) + ": warning: " + u.device +
                          ": the read-back was ended by a request; its new version " + image +
                          " is not confirmed";
  }
}

int ReportUpgrade(const UpgradeJob& job) { return job.alone ? ReportAlone(job) : ReportFleet(job); }

}  // namespace qv::cli
