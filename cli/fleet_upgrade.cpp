/*
 * Runs the sessions of the units that were not refused and copies what each did back into its
 * unit. RunSessions gathers those units in one list, and the index into that list ties together
 * the displays, the members, the start times and the hooks. Members turns the units into what
 * RunUpgrades takes, and the onStart and onEnd hooks fill in the units as sessions begin and end.
 * The members point into the displays and the hooks refer to locals, so all of these must outlive
 * the RunUpgrades call.
 */
#include "cli/fleet_upgrade.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cli/cli_common.h"
#include "cli/fleet_progress.h"
#include "cli/link_notice.h"
#include "cli/session_signals.h"
#include "cli/upgrade_progress.h"
#include "cli/verbose_notices.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"

namespace qv::cli {
namespace {

// A file that cannot be examined counts as 0 bytes, so setting up the displays does not fail on
// it.
uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Each session's display, on the view the options ask for: several devices share one
// board of lines on a terminal or in a pipe; JSON lines and nothing are the same for one
// device or many.
class SessionDisplays {
 public:
  SessionDisplays(UpgradeJob& job, const std::vector<UpgradeUnit*>& going) {
    const GlobalOptions& options = job.inv.options;
    const bool terminal = ErrIsTerminal(job.inv);
    const bool lines =
        options.progress == ProgressMode::kAuto || options.progress == ProgressMode::kLines;
    if (!job.alone && lines) {
      std::vector<std::string> names;
      for (const UpgradeUnit* u : going) names.push_back(u->device);
      // kLines turns the redrawing off even on a terminal, so the board then appends lines as it
      // does in a pipe.
      board_.emplace(job.inv.err, terminal && options.progress != ProgressMode::kLines, names);
    }
    for (size_t k = 0; k < going.size(); ++k) {
      ProgressView& view = ViewFor(job, k, going[k]->device);
      displays_.push_back(std::make_unique<UpgradeProgress>(FileSize(going[k]->file), view));
    }
  }

  ProgressDisplay& Display(size_t k) { return *displays_[k]; }

  void Finish(size_t k, const UpgradeUnit& u) {
    const bool done = u.outcome == UpgradeOutcome::kDone;
    displays_[k]->Finish(done);
    // Reads the unit's outcome and end, so both must be filled in before this call.
    if (board_) board_->Finish(k, done ? "done" : MessageOrReason(u.end));
  }

 private:
  // A view made here is owned by views_ through a pointer, so the reference returned survives
  // later additions.
  ProgressView& ViewFor(UpgradeJob& job, size_t k, const std::string& device) {
    if (board_) return board_->View(k);
    views_.push_back(
        MakeProgressView(job.inv.options, job.line, job.inv.err, ErrIsTerminal(job.inv), device));
    return *views_.back();
  }

  // The displays are built on the board or the views, so they are declared last and destroyed
  // first.
  std::optional<FleetProgress> board_;
  std::vector<std::unique_ptr<ProgressView>> views_;
  std::vector<std::unique_ptr<UpgradeProgress>> displays_;
};

// Keeps the order of `going`: members[k] belongs to going[k], which the hooks rely on.
std::vector<FleetMember> Members(const UpgradeJob& job, const std::vector<UpgradeUnit*>& going,
                                 SessionDisplays& displays) {
  std::vector<FleetMember> members(going.size());
  for (size_t k = 0; k < going.size(); ++k) {
    const UpgradeUnit& u = *going[k];
    members[k].mac = u.mac;
    members[k].path = u.file;
    members[k].settings = {u.typeMode, job.segment.paceMs};
    members[k].display = &displays.Display(k);
    // The device name is copied into the closure, while the job is held by reference and must
    // still exist when the session is prepared.
    members[k].prepare = [&job, device = u.device](ProtocolEngine& session) {
      WatchResends(job.inv.options, job.inv.err, session, device);
    };
  }
  return members;
}

std::string Names(const std::vector<UpgradeUnit*>& going) {
  std::string names;
  for (const UpgradeUnit* u : going) names += (names.empty() ? "" : ", ") + u->device;
  return names;
}

}  // namespace

UnitEnd SessionEnd(UpgradeOutcome outcome, const std::string& file) {
  switch (outcome) {
    case UpgradeOutcome::kDone:
      return {kExitOk, kMsgUpgradeSucceeded, ""};
    case UpgradeOutcome::kStartFailed: {
      // The outcome alone does not say why the start failed, so the file is read again just for
      // its reason; the record is thrown away. When this read returns true, the generic text is
      // used instead.
      std::string reason;
      IdentityRecord ignored;
      if (ReadImageFile(file, ignored, reason)) reason = file + ": cannot be opened";
      return {kExitBadInput, kMsgFileAccessError, reason};
    }
    case UpgradeOutcome::kStartNotSent:
      return {kExitDeviceFailed, "", "upgrade: the start frame could not be sent"};
    default:
      return {kExitDeviceFailed, OutcomeMessage(outcome), ""};
  }
}

void RunSessions(UpgradeJob& job) {
  std::vector<UpgradeUnit*> going;
  for (UpgradeUnit& u : job.units) {
    // These point into job.units, which must not grow or shrink until the sessions are over.
    if (!u.refused) going.push_back(&u);
  }
  // With every unit refused, no display, link listener or hold is set up and the units stay as
  // they were.
  if (going.empty()) return;
  SessionDisplays displays(job, going);
  std::vector<FleetMember> members = Members(job, going, displays);
  std::vector<double> started(going.size(), 0);
  FleetHooks hooks;
  // One digest per image: the sessions side by side often share one, and a start that
  // waits for a digest holds up the others' replies.
  std::map<std::string, HistoryEntry> facts;
  hooks.onStart = [&](size_t k) {
    UpgradeUnit& u = *going[k];
    auto known = facts.find(u.file);
    if (known == facts.end()) {
      // The entry goes into the map before it is filled, so a second device with the same file
      // finds it there and the image is not described again.
      known = facts.emplace(u.file, HistoryEntry()).first;
      DescribeImage(u.file, known->second);
    }
    u.imageFacts = known->second;
    // The time of day goes into the record; the duration is taken from the steady clock, which
    // setting the system's clock does not disturb.
    u.startedAt = std::chrono::system_clock::now();
    started[k] = UpgradeProgress::SteadySeconds();
  };
  hooks.onEnd = [&](size_t k) {
    UpgradeUnit& u = *going[k];
    u.seconds = UpgradeProgress::SteadySeconds() - started[k];
    u.endedAt = std::chrono::system_clock::now();
    u.outcome = members[k].outcome;
    u.result = members[k].result;
    u.framesSent = members[k].framesSent;
    // Comes after the outcome is copied and before the display finishes, since the display's
    // closing text is taken from this end.
    u.end = SessionEnd(u.outcome, u.file);
    displays.Finish(k, u);
  };
  const Invocation& inv = job.inv;
  hooks.noSleepLock = [&inv](const std::string& why) {
    if (inv.options.verbose) PrintNoSleepLockNotice(inv.err, why);
  };
  // Both guards need names: as unnamed temporaries they would be gone before RunUpgrades starts.
  // They last until it has returned.
  const LinkNotices linkNotices(*job.port, inv.err);
  const InterruptHold hold(Names(going), STDERR_FILENO, ErrIsTerminal(inv));
  RunUpgrades(*job.port, members, inv.options.jobs.value_or(0), hooks);
}

}  // namespace qv::cli
