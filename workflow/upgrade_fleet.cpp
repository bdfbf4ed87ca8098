#include "workflow/upgrade_fleet.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "protocol/frame.h"
#include "protocol/protocol_state.h"
#include "workflow/target_device.h"

namespace qv {
namespace {

// The longest single wait: a bound on how stale a wait's deadline can get.
constexpr uint32_t kMaxWaitMs = 1000;

struct Live {
  Live(PacketPort& port, ProgressDisplay& display, size_t i)
      : device(port), upgrade(display), index(i) {}
  TargetDevice device;
  CUpgradeDlg upgrade;
  size_t index;
};

// Prepares member `m` and sends its start frame. False, with the outcome set, when it
// ended there.
bool Start(Live& live, FleetMember& m) {
  TargetDevice& d = live.device;
  d.FrameTypeMode = m.typeMode;
  if (d.StartUpgrade(m.mac.data(), m.path.c_str()) != kStartOk) {
    m.outcome = UpgradeOutcome::kStartFailed;
    return false;
  }
  if (!SendStartFrame(d, live.upgrade.m_progressDlg)) {
    m.outcome = UpgradeOutcome::kStartNotSent;
    return false;
  }
  return true;
}

// One step of a running session, as the single upgrade's pass does it: the frames queued
// for it (while its pace allows), then the time-out step. True once it has ended.
bool Step(Live& live, FleetMember& m) {
  TargetDevice& d = live.device;
  while (!d.Paced() && d.TakeFrame() != 0) {
    live.upgrade.HandleReply(d.rxFrame.data(), d.rxFrameLength, d);
  }
  const std::optional<UpgradeOutcome> ended =
      EndedOutcome(d, d.Paced() ? kTimeoutOk : d.CheckTimeout());
  if (ended) m.outcome = *ended;
  return ended.has_value();
}

}  // namespace

void RunUpgrades(PacketPort& port, std::vector<FleetMember>& members, size_t jobs,
                 const std::function<void(size_t)>& onStart,
                 const std::function<void(size_t)>& onEnd,
                 const std::function<void(const std::string&)>& noSleepLock) {
  std::string names;
  for (const FleetMember& m : members) {
    names += (names.empty() ? "" : ", ") + TargetDevice::MacToDeviceName(m.mac);
  }
  const std::unique_ptr<SleepLock> awake =
      members.empty() ? nullptr : HoldOffSleep(names, noSleepLock);
  const size_t cap = jobs == 0 ? members.size() : jobs;
  std::vector<std::unique_ptr<Live>> live;
  size_t next = 0;
  const auto finish = [&](Live& l) {
    FleetMember& m = members[l.index];
    m.result = l.device.protocolState.result;
    l.device.CloseImage();
    if (onEnd) onEnd(l.index);
  };
  // A frame goes to the session whose target sent it; others' frames are nobody's.
  const auto dispatch = [&](const uint8_t* frame, uint32_t length) {
    if (length < kHeaderSize) return;
    const FrameView f(frame, length);
    const MacAddress source = f.source();
    for (auto& l : live) {
      if (l->device.protocolState.targetMac == source) {
        l->device.Deliver(frame, length);
        return;
      }
    }
  };
  while (next < members.size() || !live.empty()) {
    while (live.size() < cap && next < members.size()) {
      FleetMember& m = members[next];
      ProgressDisplay* display = m.display;
      auto l = std::make_unique<Live>(port, *display, next);
      ++next;
      if (onStart) onStart(l->index);
      const uint64_t before = port.FramesSent();
      if (!Start(*l, m)) {
        m.framesSent = port.FramesSent() - before;
        finish(*l);
        continue;
      }
      m.framesSent = port.FramesSent() - before;
      live.push_back(std::move(l));
    }
    for (size_t i = 0; i < live.size();) {
      Live& l = *live[i];
      const uint64_t before = port.FramesSent();
      const bool ended = Step(l, members[l.index]);
      members[l.index].framesSent += port.FramesSent() - before;
      if (ended) {
        finish(l);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    if (live.empty()) continue;
    uint32_t wait = kMaxWaitMs;
    for (auto& l : live) wait = std::min(wait, l->device.MsUntilDue());
    if (!port.Receiving()) {
      // No capture to wait on: time alone moves the sessions on.
      if (wait > 0) Clock::Current().Sleep(wait);
      continue;
    }
    port.ReceiveFrames(wait, dispatch);
  }
}

}  // namespace qv
