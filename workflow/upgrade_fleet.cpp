#include "workflow/upgrade_fleet.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/sleep_inhibitor.h"
#include "protocol/frame.h"
#include "protocol/protocol_state.h"

namespace qv {
namespace {

struct OwnSession {
  OwnSession(PacketPort& port, const SessionSettings& settings, ProgressDisplay& display)
      : device(port, settings), upgrade(display) {}
  TargetDevice device;
  CUpgradeDlg upgrade;
};

// A member's session while it runs: the caller's, or one of the run's own.
struct Live {
  Live(PacketPort& port, FleetMember& m, size_t i)
      : own(m.session && m.engine ? nullptr
                                  : std::make_unique<OwnSession>(port, m.settings, *m.display)),
        device(own ? own->device : *m.session),
        upgrade(own ? own->upgrade : *m.engine),
        index(i),
        framesBefore(device.FramesSent()) {}
  std::unique_ptr<OwnSession> own;  // none when the caller's is used
  TargetDevice& device;
  CUpgradeDlg& upgrade;
  const size_t index;
  const uint64_t framesBefore;  // what the caller's session had sent before the run
};

// The outcome of a session after a pass whose time-out step gave `timeoutResult`; nullopt
// while it runs.
std::optional<UpgradeOutcome> EndedOutcome(const TargetDevice& device, int timeoutResult) {
  if (timeoutResult != kTimeoutOk) return UpgradeOutcome::kResendFailed;
  if (device.State().state == PS_DONE) return UpgradeOutcome::kDone;
  if (device.State().state == PS_FAILED) return UpgradeOutcome::kFailed;
  return std::nullopt;
}

class FleetRun {
 public:
  FleetRun(PacketPort& port, std::vector<FleetMember>& members, size_t jobs,
           const FleetHooks& hooks)
      : port_(port), members_(members), cap_(jobs == 0 ? members.size() : jobs), hooks_(hooks) {}

  void Run() {
    while (next_ < members_.size() || !live_.empty()) {
      while (live_.size() < cap_ && next_ < members_.size()) StartNext();
      StepAll();
      if (live_.empty()) continue;
      if (hooks_.eachPass) hooks_.eachPass();
      Wait();
    }
  }

 private:
  void StartNext();
  bool Start(Live& l, FleetMember& m);
  void StepAll();
  bool Step(Live& l, FleetMember& m);
  void Finish(Live& l);
  void Wait();
  void Dispatch(const uint8_t* frame, uint32_t length);
  void HoldOffSleep();

  PacketPort& port_;
  std::vector<FleetMember>& members_;
  const size_t cap_;
  const FleetHooks& hooks_;
  std::vector<std::unique_ptr<Live>> live_;
  size_t next_ = 0;
  bool sleepAsked_ = false;
  std::unique_ptr<SleepLock> awake_;
};

void FleetRun::StartNext() {
  FleetMember& m = members_[next_];
  auto l = std::make_unique<Live>(port_, m, next_);
  ++next_;
  if (hooks_.onStart) hooks_.onStart(l->index);
  if (m.prepare) m.prepare(l->device);
  if (!Start(*l, m)) {
    Finish(*l);
    return;
  }
  if (hooks_.onStarted) hooks_.onStarted(l->index);
  live_.push_back(std::move(l));
}

// Prepares member `m` and sends its start frame. False, with the outcome set, when it
// ended there.
bool FleetRun::Start(Live& l, FleetMember& m) {
  TargetDevice& d = l.device;
  if (d.StartUpgrade(m.mac.data(), m.path.c_str()) != kStartOk) {
    m.outcome = UpgradeOutcome::kStartFailed;
    return false;
  }
  HoldOffSleep();
  if (d.SendStart() != kSenderOk) {
    m.outcome = UpgradeOutcome::kStartNotSent;
    return false;
  }
  l.upgrade.ShowStarted(d);
  return true;
}

void FleetRun::StepAll() {
  for (size_t i = 0; i < live_.size();) {
    Live& l = *live_[i];
    FleetMember& m = members_[l.index];
    if (!Step(l, m)) {
      ++i;
      continue;
    }
    Finish(l);
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// One step of a running session: the frames queued for it (while its pace allows), then
// the time-out step. True once it has ended, with its outcome set.
bool FleetRun::Step(Live& l, FleetMember& m) {
  TargetDevice& d = l.device;
  while (!d.Paced() && d.TakeFrame() != 0) {
    l.upgrade.HandleReply(d.Frame(), d.FrameLength(), d);
  }
  const std::optional<UpgradeOutcome> ended =
      EndedOutcome(d, d.Paced() ? kTimeoutOk : d.CheckTimeout());
  if (!ended) return false;
  m.outcome = *ended;
  l.upgrade.ShowEnded(d);
  return true;
}

void FleetRun::Finish(Live& l) {
  FleetMember& m = members_[l.index];
  m.result = l.device.State().result;
  m.framesSent = l.device.FramesSent() - l.framesBefore;
  l.device.CloseImage();
  if (hooks_.onEnd) hooks_.onEnd(l.index);
}

void FleetRun::Wait() {
  uint32_t wait = hooks_.maxWaitMs;
  bool allPaced = true;
  for (auto& l : live_) {
    wait = std::min(wait, l->device.MsUntilDue());
    allPaced = allPaced && l->device.Paced();
  }
  // With no capture to wait on, time alone moves the sessions on; while every session is
  // paced none may take a frame, and a wake-up for each reply would cost a system call for
  // nothing: the replies wait in the capture and are taken after.
  if (!port_.Receiving() || allPaced) {
    if (wait > 0) Clock::Current().Sleep(wait);
    return;
  }
  port_.ReceiveFrames(wait, [this](const uint8_t* f, uint32_t n) { Dispatch(f, n); });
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
void FleetRun::HoldOffSleep() {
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

}  // namespace

void RunUpgrades(PacketPort& port, std::vector<FleetMember>& members, size_t jobs,
                 const FleetHooks& hooks) {
  FleetRun(port, members, jobs, hooks).Run();
}

}  // namespace qv
