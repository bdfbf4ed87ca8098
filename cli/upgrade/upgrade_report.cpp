#include "cli/upgrade/upgrade_report.h"

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_common.h"
#include "cli/output/json.h"
#include "cli/upgrade/session_displays.h"
#include "cli/upgrade/session_signals.h"
#include "cli/upgrade/stop_text.h"
#include "cli/upgrade/upgrade_pairing.h"
#include "platform/user_cache.h"
#include "workflow/device_list.h"
#include "workflow/live_counts.h"
#include "workflow/messages.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

// The exit status of a run of `u` alone.
int StatusOf(const UpgradeUnit& u) {
  if (u.refused) return u.refused->status;
  if (u.record.outcome != UpgradeOutcome::kDone) return u.end.status;
  return u.readBack ? u.readBack->status : kExitOk;
}

// The upgrade document of one device, whatever way it ended.
UpgradeReport ReportOf(const UpgradeUnit& u) {
  UpgradeReport r;
  r.record = u.record;
  UpgradeRecord& rec = r.record;
  // No version is made up for a device that never answered, nor for an image never chosen.
  rec.versionBefore = u.record.identityBefore ? VersionText(*u.record.identityBefore) : "";
  if (rec.imagePath.empty() && !u.file.empty()) {
    // As a session gives it, for a device that had none.
    const std::string absolute = CanonicalPath(u.file);
    rec.imagePath = absolute.empty() ? u.file : absolute;
  }
  rec.imageVersion = u.file.empty() ? "" : VersionText(u.imageRec);
  if (u.refused) rec.outcome = u.current ? UpgradeOutcome::kCurrent : UpgradeOutcome::kRefused;
  const UnitEnd& end = u.refused ? *u.refused : u.end;
  r.message = MessageOrReason(end).c;
  if (!end.reason.empty()) r.error = end.reason.c;
  if (u.readBack && u.readBack->status != kExitOk) r.error = u.readBack->warning.c;
  r.ok = StatusOf(u) == kExitOk;
  return r;
}

// The document of `u` had the program ended now: a device being written is abandoned, with
// how far it had come when the request came (marks of its counts, added to `counts`).
Json LastJsonOf(const UpgradeUnit& u, bool writing, std::vector<LiveText::Count>& counts) {
  if (!writing) return UpgradeJson(ReportOf(u));
  UpgradeReport r = ReportOf(u);
  r.line = RecordLine::kAbandoned;
  r.record = RecordAsLine(r.record, RecordLine::kAbandoned);
  r.ok = false;
  r.error.reset();
  r.message = AbandonText({u.record.device}).substr(std::string(kToolName).size() + 2);
  Json o = UpgradeJson(r);
  if (u.record.live) MarkLiveCounts(o, *u.record.live, counts);
  return o;
}

int ReportAlone(const UpgradeJob& job) {
  const Invocation& inv = job.inv;
  const UpgradeUnit& u = job.units.front();
  if (u.current) {
    if (inv.options.json) {
      WriteDocument(inv, UpgradeJson(ReportOf(u)));
    } else {
      inv.out << u.refused->message.shown << '\n';
    }
    return kExitOk;
  }
  // A device that could not be paired ends as any failure of the tool does.
  if (u.refused && !u.askedRefusal) {
    return Failure(inv, u.refused->status, u.refused->message, u.refused->reason);
  }
  if (inv.options.json) WriteDocument(inv, UpgradeJson(ReportOf(u)));
  if (u.refused) return u.refused->status;  // its line came with the question
  if (u.record.outcome != UpgradeOutcome::kDone) {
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
  const UpgradeRecord& rec = r.record;
  std::string text =
      rec.versionBefore + " -> " + rec.versionAfter.value_or(rec.imageVersion) + "  ";
  if (r.ok) return text + _("done");
  return text + FillIn(_("runs %s, not the image's %s"),
                       {u.record.versionAfter.value_or("?"), rec.imageVersion});
}

// Any other device: the version it runs (an arrow would read as a change) and why it ended
// so, on one line.
std::string OtherSummary(const UpgradeUnit& u, const UpgradeReport& r) {
  const std::string& before = r.record.versionBefore;
  std::string text = (before.empty() ? "-" : before) + "  ";
  if (u.current) return text + _("already runs the image's version");
  if (u.askedRefusal) return text + _("refused: the image is older than the device's version");
  if (!u.refused && u.record.stop.cause != StopCause::kNone)
    return text + StopSummary(u.record.stop).shown;
  return text + OneLine(MessageOrReason(u.refused ? *u.refused : u.end).shown);
}

int ReportFleet(const UpgradeJob& job) {
  bool allDone = true;
  Json devices = Json::array();
  std::ostringstream summary;
  for (const UpgradeUnit& u : job.units) {
    const UpgradeReport r = ReportOf(u);
    allDone = allDone && r.ok;
    devices.push_back(UpgradeJson(r));
    const bool done = !u.refused && u.record.outcome == UpgradeOutcome::kDone;
    summary << u.record.device << "  " << (done ? DoneSummary(u, r) : OtherSummary(u, r)) << '\n';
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

// The exit status the real run would end with for `u` alone, its writes done.
int PlanStatusOf(const UpgradeJob& job, const UpgradeUnit& u) {
  switch (PlanOf(job, u)) {
    case PlanStep::kWrite:
    case PlanStep::kCurrent:
      return kExitOk;
    default:
      return u.refused ? u.refused->status : kExitDeviceFailed;
  }
}

// What the plan says for `u`, on one line without its name.
std::string PlanText(const UpgradeJob& job, const UpgradeUnit& u) {
  const std::string runs = VersionText(DeviceIdentity(u)), image = VersionText(u.imageRec);
  switch (PlanOf(job, u)) {
    case PlanStep::kWrite: {
      std::string text = FillIn(_("would be written: %s -> %s"), {runs, image});
      if (u.record.halfWrittenBefore) text += FillIn(_(" (half-written before: %s)"), {runs});
      return text;
    }
    case PlanStep::kCurrent:
      return FillIn(_("runs %s, the image's version: left alone"), {runs});
    case PlanStep::kOlder:
      return FillIn(_("the image's version %s is older than its %s: refused without %s"),
                    {image, runs, "--yes"});
    default:
      return u.refused ? BoardEndText(u.record.device, *u.refused) : "";
  }
}

// --dry-run: each device's decision, as the run would take it, and its exit status.
int ReportPlan(const UpgradeJob& job) {
  bool allGo = true;
  int status = kExitOk;
  Json devices = Json::array();
  std::ostringstream lines;
  for (const UpgradeUnit& u : job.units) {
    UpgradeReport r = ReportOf(u);
    status = PlanStatusOf(job, u);
    r.ok = status == kExitOk;
    if (!u.refused) r.record.outcome = UpgradeOutcome::kPlanned;
    allGo = allGo && r.ok;
    Json entry = UpgradeJson(r);
    entry["plan"] = PlanStepName(PlanOf(job, u));
    devices.push_back(std::move(entry));
    lines << u.record.device << "  " << PlanText(job, u) << '\n';
  }
  if (job.inv.options.json) {
    if (job.alone && !devices.empty()) {
      WriteDocument(job.inv, devices[0]);
    } else {
      WriteDocument(job.inv, {{"ok", allGo}, {"devices", devices}});
    }
  } else {
    std::string text = lines.str();
    if (!text.empty()) text.pop_back();
    WriteLines(job.inv.out, text);
  }
  if (job.alone) return status;
  return allGo ? kExitOk : kExitDeviceFailed;
}

}  // namespace

void TakeReadBack(UpgradeUnit& u, const std::optional<IdentityRecord>& after, bool stopped) {
  if (after) u.record.versionAfter = VersionText(*after);
  const std::string image = VersionText(u.imageRec);
  u.readBack =
      JudgeReadBack(u.record.device, VersionText(DeviceIdentity(u)), image, u.record.versionAfter);
  if (stopped) {
    u.readBack->warning =
        ToolLine(Tr("warning: %s: the read-back was ended by a request; its new version %s is not "
                    "confirmed",
                    {u.record.device, image}));
  }
}

LiveText AbandonDocument(const UpgradeJob& job, const std::vector<bool>& writing) {
  std::vector<LiveText::Count> counts;
  if (job.alone && !job.units.empty()) {
    const Json doc = LastJsonOf(job.units.front(), !writing.empty() && writing[0], counts);
    return LiveText::FromMarked(DocumentText(doc) + "\n", std::move(counts));
  }
  Json devices = Json::array();
  for (size_t i = 0; i < job.units.size(); ++i) {
    devices.push_back(LastJsonOf(job.units[i], i < writing.size() && writing[i], counts));
  }
  Json doc = Json::object();
  doc["ok"] = false;
  doc["devices"] = devices;
  return LiveText::FromMarked(DocumentText(doc) + "\n", std::move(counts));
}

int ReportUpgrade(const UpgradeJob& job) {
  if (job.inv.options.dryRun) return ReportPlan(job);
  return job.alone ? ReportAlone(job) : ReportFleet(job);
}

}  // namespace qv::cli
