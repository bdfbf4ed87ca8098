#include "workflow/upgrade_fleet.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/packet_driver.h"
#include "platform/sleep_inhibitor.h"
#include "protocol/frame.h"
#include "protocol/protocol_state.h"
#include "workflow/device_list.h"
#include "workflow/record_keeper.h"

namespace qv {
namespace {

// What a member's session is doing: its first identity read, its upgrade, or the identity
// read after its reset.
enum class Stage : uint8_t { kIdentify, kUpgrade, kReadBack };

// Where a member's progress goes when the caller gave it no display.
class NoDisplay final : public ProgressDisplay {
 public:
  void ShowProgress(const TransferProgress&) override {}
};

// A member's session while it runs.
struct Live {
  Live(PacketPort& port, Clock& clock, FleetMember& m, size_t i, Stage s)
      : device(port, clock, m.settings), index(i), stage(s) {}
  TargetDevice device;
  std::optional<CUpgradeDlg> upgrade;  // made as its upgrade starts
  const size_t index;
  Stage stage;
  uint64_t beganUs = 0;            // the clock's reading at the session's start
  IdentityRecord after{};          // the read-back's room
  uint8_t liveState = PS_START;    // the last state seen before the session ended
  uint8_t recordState = PS_START;  // the state last put into the record
  bool wrote = false;              // it has stood in PS_WRITE
  // Notes the state the session stands in before each step that may end it.
  void Note() {
    const uint8_t s = device.State().state;
    if (s < PS_START || s > PS_RESET) return;
    liveState = s;
    wrote = wrote || s == PS_WRITE;
  }
};

// The outcome of a session after a pass whose time-out step gave `timeoutResult`; nullopt
// while it runs.
std::optional<UpgradeOutcome> EndedOutcome(const TargetDevice& device, int timeoutResult) {
  if (timeoutResult != kTimeoutOk) return UpgradeOutcome::kResendFailed;
  if (device.State().state == PS_DONE) return UpgradeOutcome::kDone;
  if (device.State().state == PS_FAILED) return UpgradeOutcome::kFailed;
  return std::nullopt;
}

// One step of an identity read: the frames queued for it, then the time-out step. Whether
// the device answered once the read has ended; nullopt while it runs.
std::optional<bool> StepIdentity(TargetDevice& d) {
  while (!d.Paced() && d.TakeFrame() != 0) d.HandleIdentityReply(d.Frame(), d.FrameLength());
  const uint8_t& state = d.State().state;
  if (state == PS_DONE) return true;
  if (!d.Paced() && state != PS_FAILED && d.CheckTimeout() != kTimeoutOk) return false;
  if (state == PS_DONE || state == PS_FAILED) return state == PS_DONE;
  return std::nullopt;
}

class FleetRun {
 public:
  FleetRun(PacketPort& port, Clock& clock, std::vector<FleetMember>& members, size_t jobs,
           const FleetHooks& hooks)
      : port_(port),
        clock_(clock),
        members_(members),
        cap_(jobs == 0 ? members.size() : jobs),
        hooks_(hooks),
        records_(clock, hooks.history, hooks.historyNotWritten, hooks.writingChanged, hooks.store,
                 hooks.storeNotWritten) {}

  void Run() {
    passUs_ = clock_.MicroCount();
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].identifyFirst) {
        StartIdentify(i);
      } else {
        queue_.push_back(i);
      }
    }
    while (!queue_.empty() || !live_.empty() || !parked_.empty() || !due_.empty()) {
      ReleaseParked();
      StartAdmitted();
      SendDueStarts();
      StepAll();
      // A member the steps admitted, or one a batch of starts left, starts before any wait;
      // the replies that came meanwhile are taken first.
      if (live_.empty() && due_.empty()) continue;
      if (CanStart()) {
        TakeWaiting();
        continue;
      }
      FlushLastWords();
      Pass();
      Wait();
    }
    FlushLastWords();
  }

 private:
  void StartIdentify(size_t i);
  void EndIdentify(Live& l, bool answered);
  void ReleaseParked();
  bool Identifying() const;
  bool CanStart() const;
  size_t Upgrading() const;
  void Pass();
  void PassIfLong();
  void StartAdmitted();
  std::unique_ptr<Live> PrepareUpgrade();
  bool Prepare(Live& l, FleetMember& m);
  void Launch(std::vector<std::unique_ptr<Live>>& batch);
  void SendDueStarts();
  bool SendStart(Live& l, FleetMember& m);
  void StepAll();
  bool StepLive(Live& l);
  bool StepUpgrade(Live& l, FleetMember& m);
  bool Finish(Live& l);
  bool StartReadBack(Live& l);
  void EndReadBack(Live& l, bool answered);
  void StopReadBacks();
  void Wait();
  void TakeWaiting();
  void Dispatch(const uint8_t* frame, uint32_t length);
  void InhibitSleep();
  void Begin(Live& l, FleetMember& m);
  void LogFinal(FleetMember& m);
  // The lines a third request leaves are made again before the next wait, once for every
  // change of the pass: made at each change, a fleet's pass made them all for each member.
  void RemakeLastWords() { lastWordsStale_ = true; }
  void FlushLastWords();

  PacketPort& port_;
  Clock& clock_;
  std::vector<FleetMember>& members_;
  const size_t cap_;
  const FleetHooks& hooks_;
  std::vector<std::unique_ptr<Live>> live_;
  std::deque<size_t> queue_;    // admitted, waiting for a free job
  std::vector<size_t> parked_;  // waiting for every first identity read to end
  // On record, their start frames due at `atUs` (the clock's reading), in that order.
  struct DueStart {
    std::unique_ptr<Live> live;
    uint64_t atUs;
  };
  std::deque<DueStart> due_;
  bool readBacksStopped_ = false;
  bool sleepAsked_ = false;
  std::unique_ptr<SleepLock> awake_;
  RecordKeeper records_;
  bool lastWordsStale_ = false;
  NoDisplay noDisplay_;
  uint64_t passUs_ = 0;  // the clock's reading when the pass hook last ran
};

void FleetRun::StartIdentify(size_t i) {
  FleetMember& m = members_[i];
  auto l = std::make_unique<Live>(port_, clock_, m, i, Stage::kIdentify);
  TargetDevice& d = l->device;
  d.SetIdentityAnyType(!m.typeKnown);
  if (d.BeginIdentity(m.mac.data(), &m.identity) != kIdentityOk) {
    EndIdentify(*l, false);
    return;
  }
  live_.push_back(std::move(l));
}

void FleetRun::EndIdentify(Live& l, bool answered) {
  FleetMember& m = members_[l.index];
  l.device.SetIdentityAnyType(false);
  m.identified = answered;
  if (answered) m.settings.typeMode = l.device.TypeMode();
  m.admit = Admit::kGo;
  if (hooks_.onIdentified) hooks_.onIdentified(l.index);
  if (m.admit == Admit::kGo) queue_.push_back(l.index);
  if (m.admit == Admit::kPark) parked_.push_back(l.index);
}

bool FleetRun::Identifying() const {
  return std::any_of(live_.begin(), live_.end(),
                     [](const auto& l) { return l->stage == Stage::kIdentify; });
}

bool FleetRun::CanStart() const {
  return (!queue_.empty() && Upgrading() < cap_) || (!parked_.empty() && !Identifying());
}

// Once no first identity read runs, the parked members are decided; one still parked is left.
void FleetRun::ReleaseParked() {
  if (parked_.empty() || Identifying()) return;
  if (hooks_.onIdentifiesEnded) hooks_.onIdentifiesEnded();
  for (size_t i : parked_) {
    if (members_[i].admit == Admit::kGo) queue_.push_back(i);
  }
  parked_.clear();
}

size_t FleetRun::Upgrading() const {
  return due_.size() +
         static_cast<size_t>(std::count_if(live_.begin(), live_.end(), [](const auto& l) {
           return l->stage == Stage::kUpgrade;
         }));
}

void FleetRun::Pass() {
  if (hooks_.eachPass) hooks_.eachPass();
  passUs_ = clock_.MicroCount();
}

// Each end is on record at once, a millisecond or more with the disk's syncs, and a
// segment's 250 come together: the caller's pass hook runs between them when the last one
// is a while ago.
constexpr uint64_t kPassEveryUs = 10'000;

void FleetRun::PassIfLong() {
  if (hooks_.eachPass && clock_.MicroCount() - passUs_ >= kPassEveryUs) Pass();
}

// Starts admitted members while jobs are free, a batch at a time: the members prepared, their
// starts put on record together (a sync of the disk costs as much for one as for many), then
// their start frames sent. A batch closes once its preparing has taken a while, so that the
// sessions started already are stepped, and the pass hook runs, before the next.
void FleetRun::StartAdmitted() {
  std::vector<std::unique_ptr<Live>> batch;
  const uint64_t beganUs = clock_.MicroCount();
  while (Upgrading() + batch.size() < cap_ && !queue_.empty()) {
    if (!batch.empty() && clock_.MicroCount() - beganUs >= kPassEveryUs) break;
    if (std::unique_ptr<Live> l = PrepareUpgrade()) batch.push_back(std::move(l));
    SendDueStarts();
  }
  Launch(batch);
  SendDueStarts();
  if (!queue_.empty() && Upgrading() < cap_) PassIfLong();
}

// The next admitted member, prepared to send its start frame; none when it ended there.
std::unique_ptr<Live> FleetRun::PrepareUpgrade() {
  const size_t i = queue_.front();
  queue_.pop_front();
  FleetMember& m = members_[i];
  auto l = std::make_unique<Live>(port_, clock_, m, i, Stage::kUpgrade);
  l->upgrade.emplace(m.display ? *m.display : noDisplay_);
  if (hooks_.onStart) hooks_.onStart(i);
  if (m.prepare) m.prepare(l->device);
  if (!Prepare(*l, m)) {
    Finish(*l);
    return nullptr;
  }
  return l;
}

// Locks member `m`'s device and opens its image. False, with the outcome set, when it ended
// there.
bool FleetRun::Prepare(Live& l, FleetMember& m) {
  UpgradeRecord& r = m.Record();
  if (!m.lock.held()) m.lock = UpgradeLock::Take(m.mac);
  if (!m.lock.held()) {
    r.outcome = UpgradeOutcome::kLocked;
    return false;
  }
  Begin(l, m);
  if (l.device.StartUpgrade(m.mac.data(), m.path.c_str()) != kStartOk) {
    r.outcome = UpgradeOutcome::kStartFailed;
    return false;
  }
  return true;
}

// From the start frame on the device may be left half-written: the batch's starts are on
// record before any of its frames, and one the record did not take sends none. Their frames
// go out spread over one pace: sessions started together would stay together, each pass
// then sending all their frames at once and the last of them late on its pace every frame.
void FleetRun::Launch(std::vector<std::unique_ptr<Live>>& batch) {
  if (batch.empty()) return;
  std::vector<UpgradeRecord*> records;
  for (const auto& l : batch) records.push_back(&members_[l->index].Record());
  const std::vector<bool> recorded = records_.Started(records);  // abandoned lines once live
  const size_t count = static_cast<size_t>(std::count(recorded.begin(), recorded.end(), true));
  uint64_t atUs = clock_.MicroCount();
  if (!due_.empty()) atUs = std::max(atUs, due_.back().atUs);
  for (size_t k = 0; k < batch.size(); ++k) {
    FleetMember& m = members_[batch[k]->index];
    if (!recorded[k]) {
      m.Record().outcome = UpgradeOutcome::kStartFailed;
      Finish(*batch[k]);
      continue;
    }
    due_.push_back({std::move(batch[k]), atUs});
    atUs += uint64_t{m.settings.paceMs} * 1000 / count;
  }
}

// Sends the start frames that are due.
void FleetRun::SendDueStarts() {
  while (!due_.empty() && due_.front().atUs <= clock_.MicroCount()) {
    std::unique_ptr<Live> l = std::move(due_.front().live);
    due_.pop_front();
    FleetMember& m = members_[l->index];
    if (!SendStart(*l, m)) {
      Finish(*l);
      continue;
    }
    const size_t i = l->index;
    live_.push_back(std::move(l));
    RemakeLastWords();
    if (hooks_.onStarted) hooks_.onStarted(i);
  }
}

// Sends the start frame of a member on record. False, with the outcome set, when it could
// not be sent.
bool FleetRun::SendStart(Live& l, FleetMember& m) {
  m.lock.MarkWriting();  // from the start frame on, the device is being written
  InhibitSleep();
  if (l.device.SendStart() != kSenderOk) {
    m.Record().outcome = UpgradeOutcome::kStartNotSent;
    return false;
  }
  l.upgrade->ShowStarted(l.device);
  return true;
}

void FleetRun::StepAll() {
  if (!readBacksStopped_ && hooks_.stopReadBacks && hooks_.stopReadBacks()) StopReadBacks();
  for (size_t i = 0; i < live_.size();) {
    if (StepLive(*live_[i])) {
      live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < live_.size()) PassIfLong();
    } else {
      ++i;
    }
  }
}

// One step of a live session in whatever stage it is; true once it has nothing more to do.
bool FleetRun::StepLive(Live& l) {
  FleetMember& m = members_[l.index];
  if (l.stage == Stage::kUpgrade) return StepUpgrade(l, m) && Finish(l);
  const std::optional<bool> answered = StepIdentity(l.device);
  if (!answered) return false;
  if (l.stage == Stage::kIdentify) {
    EndIdentify(l, *answered);
  } else {
    EndReadBack(l, *answered);
  }
  return true;
}

// Where the session stands, for the lines a third request leaves: plain stores, each pass.
void CountLive(const Live& l, UpgradeRecord& r, Clock& clock) {
  if (!r.live) return;
  LiveCounts& c = *r.live;
  const TransferPhase phase = PhaseOfState(l.liveState);
  const bool hasBlock = phase == TransferPhase::kWriting || phase == TransferPhase::kVerifying;
  c.framesSent.store(static_cast<int64_t>(l.device.FramesSent()), std::memory_order_relaxed);
  c.phase.store(static_cast<int64_t>(phase), std::memory_order_relaxed);
  c.block.store(hasBlock ? static_cast<int64_t>(l.device.State().filePos / kMaxBlock) : -1,
                std::memory_order_relaxed);
  c.ms.store(static_cast<int64_t>((clock.MicroCount() - l.beganUs) / 1000),
             std::memory_order_relaxed);
}

// One step of a running upgrade: the frames queued for it (while its pace allows), then the
// time-out step. True once it has ended, with its outcome set.
bool FleetRun::StepUpgrade(Live& l, FleetMember& m) {
  TargetDevice& d = l.device;
  while (!d.Paced() && d.TakeFrame() != 0) {
    l.Note();
    l.upgrade->HandleReply(d.Frame(), d.FrameLength(), d);
  }
  const bool failedBefore = d.State().state == PS_FAILED;
  l.Note();
  const std::optional<UpgradeOutcome> ended =
      EndedOutcome(d, d.Paced() ? kTimeoutOk : d.CheckTimeout());
  UpgradeRecord& r = m.Record();
  if (!ended) {
    CountLive(l, r, clock_);
    // The record says the phase the session stands in. The ready lines need no remaking for
    // it: they read the phase, block, frames and seconds from the live counts when written,
    // and a pass of 250 sessions changing phase remade 250 lines a pass.
    if (l.liveState != l.recordState) {
      l.recordState = l.liveState;
      r.wrote = l.wrote;
      r.stop.phase = PhaseOfState(l.liveState);  // where it stands; no cause while it runs
      r.seconds = static_cast<double>(clock_.MicroCount() - l.beganUs) / 1e6;
    }
    return false;
  }
  l.Note();  // a frame that could not be sent again leaves the state where it stood
  r.wrote = l.wrote;
  r.outcome = *ended;
  if (*ended != UpgradeOutcome::kDone) {
    const bool byTimeout = !failedBefore && d.State().state == PS_FAILED;
    r.stop =
        StopOf(d.State(), l.liveState, byTimeout, *ended == UpgradeOutcome::kResendFailed, l.wrote);
    // The budget was spent waiting for an adapter that is no more: that is the cause.
    if (r.stop.cause == StopCause::kNoAnswer && port_.AdapterGone()) {
      r.stop.cause = StopCause::kAdapterGone;
      r.stop.adapter = port_.ShownName();
    }
  }
  l.upgrade->ShowEnded(d);
  return true;
}

// The upgrade has ended: its report, then its read-back when asked for. True when the
// member has nothing more to do.
bool FleetRun::Finish(Live& l) {
  FleetMember& m = members_[l.index];
  UpgradeRecord& r = m.Record();
  r.result = l.device.State().result;
  r.framesSent = l.device.FramesSent();
  if (r.began) {
    r.ended = clock_.WallNow();
    r.seconds = static_cast<double>(clock_.MicroCount() - l.beganUs) / 1e6;
  }
  l.device.CloseImage();
  r.sessionEnded = true;
  const bool readsBack = r.outcome == UpgradeOutcome::kDone && m.readBack;
  if (readsBack) {
    RemakeLastWords();  // done: its line stands ready without the version read back
  } else {
    LogFinal(m);
  }
  if (hooks_.onEnd) hooks_.onEnd(l.index);
  if (!readsBack) return true;
  return !StartReadBack(l);
}

// False when the read-back ended at once (stopped, or its first query not sent).
bool FleetRun::StartReadBack(Live& l) {
  FleetMember& m = members_[l.index];
  l.stage = Stage::kReadBack;
  if (readBacksStopped_) {
    m.Record().readBackStopped = true;
    EndReadBack(l, false);
    return false;
  }
  if (l.device.BeginIdentity(m.mac.data(), &l.after) != kIdentityOk) {
    EndReadBack(l, false);
    return false;
  }
  return true;
}

void FleetRun::EndReadBack(Live& l, bool answered) {
  FleetMember& m = members_[l.index];
  UpgradeRecord& r = m.Record();
  if (answered) {
    r.identityAfter = l.after;
    r.versionAfter = VersionText(l.after);
  }
  LogFinal(m);
  if (hooks_.onReadBack) hooks_.onReadBack(l.index);
}

// The read-backs running end now unanswered, and none starts after.
void FleetRun::StopReadBacks() {
  readBacksStopped_ = true;
  for (size_t i = 0; i < live_.size();) {
    Live& l = *live_[i];
    if (l.stage != Stage::kReadBack) {
      ++i;
      continue;
    }
    members_[l.index].Record().readBackStopped = true;
    EndReadBack(l, false);
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void FleetRun::Wait() {
  uint32_t wait = hooks_.maxWaitMs;
  bool allPaced = true;
  for (auto& l : live_) {
    wait = std::min(wait, l->device.MsUntilDue());
    allPaced = allPaced && l->device.Paced();
  }
  const uint64_t nowUs = clock_.MicroCount();
  if (!due_.empty()) {
    const uint64_t untilUs = due_.front().atUs > nowUs ? due_.front().atUs - nowUs : 0;
    wait = static_cast<uint32_t>(std::min<uint64_t>(wait, (untilUs + 999) / 1000));
  }
  // With no capture to wait on, time alone moves the sessions on; while every session is
  // paced none may take a frame, and a wake-up for each reply would cost a system call for
  // nothing: the replies wait in the capture and are taken after.
  if (allPaced) {
    // To the first pace's end (or start due) itself, not to whole milliseconds past it.
    uint64_t end = nowUs + uint64_t{hooks_.maxWaitMs} * 1000;
    for (auto& l : live_) end = std::min(end, l->device.PaceEndMicros());
    if (!due_.empty()) end = std::min(end, due_.front().atUs);
    clock_.SleepUntilMicros(end);
    return;
  }
  if (!port_.Receiving()) {
    if (wait > 0) clock_.Sleep(wait);
    return;
  }
  port_.ReceiveFrames(wait, [this](const uint8_t* f, uint32_t n) { Dispatch(f, n); });
}

// The frames waiting now, without a wait.
void FleetRun::TakeWaiting() {
  if (port_.Receiving())
    port_.ReceiveFrames(0, [this](const uint8_t* f, uint32_t n) { Dispatch(f, n); });
}

// A frame goes to the session whose target sent it; others' frames are nobody's.
void FleetRun::Dispatch(const uint8_t* frame, uint32_t length) {
  if (length < kHeaderSize) return;
  const MacAddress source = FrameView(frame, length).source();
  for (auto& l : live_) {
    if (l->device.State().targetMac == source) {
      l->device.Deliver(frame, length);
      return;
    }
  }
}

// Asked once, when the first session is about to send its start frame.
void FleetRun::InhibitSleep() {
  if (sleepAsked_) return;
  sleepAsked_ = true;
  std::string names;
  for (const FleetMember& m : members_) {
    names += (names.empty() ? "" : ", ") + TargetDevice::MacToDeviceName(m.mac);
  }
  std::string error;
  awake_ = SleepInhibitor::Current().Take("Quorvel is writing the firmware of " + names, error);
  if (!awake_ && hooks_.noSleepLock) hooks_.noSleepLock(error);
}

// The session begins: the record's facts the caller left empty, then the keeper's.
void FleetRun::Begin(Live& l, FleetMember& m) {
  UpgradeRecord& r = m.Record();
  if (r.device.empty()) r.device = TargetDevice::MacToDeviceName(m.mac);
  r.mac = m.mac;
  if (r.versionBefore.empty() && m.identified) r.versionBefore = VersionText(m.identity);
  if (r.imageVersion.empty()) {
    IdentityRecord image;
    if (TargetDevice::GetImageIdentity(m.path, l.device.ImageKeyword(), image) == 0)
      r.imageVersion = VersionText(image);
  }
  records_.Begin(r, m.path, port_.ShownName());
  l.beganUs = clock_.MicroCount();
}

void FleetRun::LogFinal(FleetMember& m) {
  records_.Ended(m.Record());
  RemakeLastWords();
}

void FleetRun::FlushLastWords() {
  if (!lastWordsStale_) return;
  lastWordsStale_ = false;
  std::vector<const UpgradeRecord*> records;
  for (const FleetMember& m : members_) records.push_back(&m.Record());
  records_.Remake(records);
}

}  // namespace

bool BeingWritten(const FleetMember& m) { return BeingWritten(m.Record()); }

void RunUpgrades(PacketPort& port, Clock& clock, std::vector<FleetMember>& members, size_t jobs,
                 const FleetHooks& hooks) {
  FleetRun(port, clock, members, jobs, hooks).Run();
}

}  // namespace qv
