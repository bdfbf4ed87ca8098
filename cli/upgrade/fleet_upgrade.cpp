#include "cli/upgrade/fleet_upgrade.h"

#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cli/cli_common.h"
#include "cli/progress/upgrade_progress.h"
#include "cli/upgrade/link_notice.h"
#include "cli/upgrade/older_question.h"
#include "cli/upgrade/session_displays.h"
#include "cli/upgrade/session_signals.h"
#include "cli/upgrade/stop_text.h"
#include "cli/upgrade/upgrade_pairing.h"
#include "cli/upgrade/upgrade_report.h"
#include "cli/upgrade/verbose_notices.h"
#include "cli/wire/device_ops.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

// One run: the devices on the road, their members and displays, and what the hooks share.
class FleetJob {
 public:
  FleetJob(UpgradeJob& job, std::vector<UpgradeUnit*> going)
      : job_(job), going_(std::move(going)), displays_(job, going_) {}

  void Run();

 private:
  std::vector<FleetMember> Members();
  void Identified(size_t k);
  void Go(size_t k);
  void IdentifiesEnded();
  void WritingChanged();
  // The lines the requests to stop get, for what runs now.
  void SayWhatRuns();
  void Ended(size_t k);
  void ReadBackEnded(size_t k);
  void Warn(const std::optional<std::string>& warning);
  // The waiting line of a device named alone, while its identity is read.
  void ShowWait(const std::string& device);
  void EndWait();

  UpgradeJob& job_;
  const std::vector<UpgradeUnit*> going_;
  SessionDisplays displays_;
  std::vector<FleetMember> members_;
  std::vector<size_t> parked_;
  std::vector<std::string> warnings_;  // of a fleet's read-backs, written after its board
  std::string storeRefusal_;           // why the record last refused a line
  std::unique_ptr<Ticker> wait_;
  std::optional<int> requestsBeforeReadBacks_;  // set when the first read-back begins
  size_t readingBack_ = 0;                      // read-backs running
};

std::vector<FleetMember> FleetJob::Members() {
  std::vector<FleetMember> members(going_.size());
  const GlobalOptions& options = job_.inv.options;
  for (size_t k = 0; k < going_.size(); ++k) {
    FleetMember& m = members[k];
    m.mac = going_[k]->record.mac;
    m.identifyFirst = true;
    // After a search the devices answer under its type field; named without one, under
    // either.
    m.typeKnown = job_.searched && job_.lan.typeMode.has_value();
    m.settings = job_.lan.ForSession(job_.inv.keyword);
    m.readBack = !options.noConfirm;
    m.lock = going_[k]->lock;  // taken before the first frame, kept through the read-back
    m.record = &going_[k]->record;
    m.prepare = [this, device = going_[k]->record.device](ProtocolEngine& session) {
      WatchResends(job_.inv.options, job_.inv.err, session, device);
    };
  }
  return members;
}

void FleetJob::ShowWait(const std::string& device) {
  const GlobalOptions& options = job_.inv.options;
  if (!job_.alone || options.quiet || options.progress == ProgressMode::kJson) return;
  wait_ =
      std::make_unique<Ticker>(job_.line, [device](int s) { return IdentityWaitText(device, s); });
}

void FleetJob::EndWait() {
  if (!wait_) return;
  wait_.reset();
  job_.line.Clear();
}

void FleetJob::Identified(size_t k) {
  if (job_.alone) EndWait();
  FleetMember& m = members_[k];
  UpgradeUnit& u = *going_[k];
  u.record.identityBefore.reset();
  if (m.identified) {
    u.record.identityBefore = m.identity;
    u.record.versionBefore = VersionText(m.identity);
  }
  PairIdentified(job_, u,
                 m.identified ? std::optional<uint16_t>(m.settings.typeMode) : std::nullopt);
  if (job_.inv.options.dryRun) {
    // The plan is the decision the run would take; nothing is started.
    u.plan = PlanOf(job_, u);
    m.admit = Admit::kSkip;
    return;
  }
  m.admit = OlderImageAdmit(job_, u);
  if (m.admit == Admit::kGo) Go(k);
  if (m.admit == Admit::kSkip) displays_.EndEarly(k, u);
  if (m.admit == Admit::kPark) parked_.push_back(k);
}

void FleetJob::Go(size_t k) {
  FleetMember& m = members_[k];
  UpgradeUnit& u = *going_[k];
  m.admit = Admit::kGo;
  m.path = u.file;
  u.record.imageVersion = VersionText(u.imageRec);
  m.settings = {u.typeMode, job_.lan.paceMs, job_.inv.keyword};
  m.display = &displays_.Display(k, u.file);
}

void FleetJob::IdentifiesEnded() {
  std::vector<UpgradeUnit*> parked;
  for (size_t k : parked_) parked.push_back(going_[k]);
  AskAboutParked(job_, parked);
  displays_.Written();
  for (size_t k : parked_) {
    if (going_[k]->refused) {
      members_[k].admit = Admit::kSkip;
      displays_.EndEarly(k, *going_[k]);
    } else {
      Go(k);
    }
  }
}

void FleetJob::SayWhatRuns() {
  if (!job_.deferral) return;
  std::vector<std::string> writing;
  for (size_t k = 0; k < going_.size(); ++k) {
    if (BeingWritten(members_[k])) writing.push_back(going_[k]->record.device);
  }
  job_.deferral->Say(writing, readingBack_ > 0);
}

// The lines of the requests and the --json document a third request leaves, remade as the
// devices being written change.
void FleetJob::WritingChanged() {
  SayWhatRuns();
  if (!job_.inv.options.json) return;
  std::vector<bool> writing(job_.units.size(), false);
  for (size_t k = 0; k < going_.size(); ++k) {
    if (BeingWritten(members_[k]))
      writing[static_cast<size_t>(going_[k] - job_.units.data())] = true;
  }
  SignalDeferral::SetLastDocument(STDOUT_FILENO, AbandonDocument(job_, writing));
}

void FleetJob::Ended(size_t k) {
  UpgradeUnit& u = *going_[k];
  const FleetMember& m = members_[k];
  u.end =
      u.record.outcome == UpgradeOutcome::kLocked
          ? UnitEnd{kExitDeviceFailed, {m.lock.refusal(), m.lock.refusalShown()}, {}}
          : SessionEnd(u.record.device, u.record.outcome, u.record.stop, u.file, job_.inv.keyword);
  // A start the record could not take: its reason, not the image's.
  if (u.record.outcome == UpgradeOutcome::kStartFailed && u.record.endLogged &&
      !u.record.startLogged && !storeRefusal_.empty()) {
    u.end = {kExitBadInput,
             {},
             Tr("this PC's record of its devices cannot be written (%s); nothing was sent: a "
                "device left half-written would be forgotten",
                {storeRefusal_})};
  }
  displays_.Finish(k, u);
  if (u.record.outcome == UpgradeOutcome::kDone && m.readBack) {
    if (!requestsBeforeReadBacks_) requestsBeforeReadBacks_ = SignalDeferral::Requests();
    ++readingBack_;
    SayWhatRuns();
  }
  if (!job_.alone || u.record.outcome != UpgradeOutcome::kDone) return;
  if (!job_.inv.options.json) job_.inv.out << _(kMsgUpgradeSucceeded) << '\n' << std::flush;
  if (m.readBack) ShowWait(u.record.device);
}

void FleetJob::ReadBackEnded(size_t k) {
  UpgradeUnit& u = *going_[k];
  if (job_.alone) EndWait();
  if (readingBack_ > 0) --readingBack_;
  SayWhatRuns();
  TakeReadBack(u, u.record.identityAfter, u.record.readBackStopped);
  if (!u.readBack->warning.empty()) Warn(u.readBack->warning.shown);
}

// A device named alone says it at once; a fleet's lines wait until its board is done.
void FleetJob::Warn(const std::optional<std::string>& warning) {
  if (!warning) return;
  if (job_.alone) {
    WriteLines(job_.inv.err, *warning);
  } else {
    warnings_.push_back(*warning);
  }
}

void FleetJob::Run() {
  members_ = Members();
  FleetHooks hooks;
  hooks.onIdentified = [this](size_t k) { Identified(k); };
  hooks.onIdentifiesEnded = [this] { IdentifiesEnded(); };
  hooks.history = job_.history;
  hooks.historyNotWritten = [this](const std::string& why) {
    Warn(ToolLine(Tr("warning: the upgrade history cannot be written: %s", {why})).shown);
  };
  hooks.store = job_.store;
  hooks.storeNotWritten = [this](const std::string& why) {
    storeRefusal_ = why;
    Warn(ToolLine(Tr("warning: this PC's record of its devices cannot be written: %s", {why}))
             .shown);
  };
  hooks.writingChanged = [this] { WritingChanged(); };
  // The requests are deferred from the first start frame: a device may be half-written from
  // there on. One that comes later ends the read-backs.
  hooks.onStarted = [this](size_t k) {
    if (job_.deferral) return;
    job_.deferral.emplace(std::vector<std::string>{going_[k]->record.device}, STDERR_FILENO,
                          ErrIsTerminal(job_.inv));
    SayWhatRuns();
  };
  hooks.onEnd = [this](size_t k) { Ended(k); };
  hooks.onReadBack = [this](size_t k) { ReadBackEnded(k); };
  // A request that comes once the read-backs have begun ends them; one during the writes
  // alone is ridden through as before.
  hooks.stopReadBacks = [this] {
    return requestsBeforeReadBacks_ && SignalDeferral::Requests() > *requestsBeforeReadBacks_;
  };
  const Invocation& inv = job_.inv;
  hooks.noSleepLock = [&inv](const std::string& why) {
    if (inv.options.verbose) PrintNoSleepLockNotice(inv.err, why);
  };
  const LinkNotices linkNotices(*job_.port, inv.err);
  if (going_.size() == 1) ShowWait(going_[0]->record.device);
  RunUpgrades(*job_.port, inv.clock, members_, inv.options.jobs.value_or(0), hooks);
  SignalDeferral::SetLastDocument(STDOUT_FILENO, "");  // the report is written from here on
  EndWait();
  for (const std::string& w : warnings_) WriteLines(inv.err, w);
}

}  // namespace

UnitEnd SessionEnd(const std::string& device, UpgradeOutcome outcome, const SessionStop& stop,
                   const std::string& file, const Keyword& keyword) {
  switch (outcome) {
    case UpgradeOutcome::kDone:
      return {kExitOk, Tr(kMsgUpgradeSucceeded), {}};
    case UpgradeOutcome::kStartFailed: {
      Text reason;
      IdentityRecord ignored;
      if (ReadImageFile(file, keyword, ignored, reason))
        reason = Prefixed(file, Tr("cannot be opened"));
      return {kExitBadInput, Tr(kMsgFileAccessError), reason};
    }
    case UpgradeOutcome::kStartNotSent:
      return {kExitDeviceFailed, {}, Prefixed("upgrade", Tr("the start frame could not be sent"))};
    default:
      return {kExitDeviceFailed, Tr(OutcomeMessage(outcome)),
              stop.cause == StopCause::kNone ? Text{} : StopReason(device, stop)};
  }
}

void RunFleet(UpgradeJob& job) {
  std::vector<UpgradeUnit*> going;
  for (UpgradeUnit& u : job.units) {
    if (!u.refused) going.push_back(&u);
  }
  if (going.empty()) return;
  FleetJob(job, std::move(going)).Run();
}

}  // namespace qv::cli
