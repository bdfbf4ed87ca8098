/*
 * Runs one device's upgrade as a fleet of one member. RunUpgrade loads that member with the
 * session, engine, lock and record, wraps or copies the caller's hooks into the fleet's, and
 * blocks in RunUpgrades until it returns. The lock and the outcome are then taken back from the
 * member.
 */
#include "workflow/upgrade_run.h"

#include <vector>

#include "net/packet_port.h"
#include "platform/ascii.h"
#include "workflow/upgrade_fleet.h"

namespace qv {
namespace {

constexpr size_t kVersionChars = 4;

// The character at `i`, or 'F' (a letter) past the end of the text.
unsigned char VersionCharAt(std::string_view text, size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 'F';
}

}  // namespace

bool NeedsOlderVersionQuestion(std::string_view current, std::string_view upgrade) {
  for (size_t i = 0; i < kVersionChars; ++i) {
    if (VersionCharAt(current, i) > '9' || VersionCharAt(upgrade, i) > '9') return false;
  }
  // All eight characters are present here; compare the four-character texts.
  for (size_t i = 0; i < kVersionChars; ++i) {
    const auto u = static_cast<unsigned char>(AsciiLower(upgrade[i]));
    const auto c = static_cast<unsigned char>(AsciiLower(current[i]));
    if (u != c) return u < c;
  }
  return false;
}

UpgradeOutcome RunUpgrade(TargetDevice& device, const MacAddress& mac, const std::string& path,
                          CUpgradeDlg& upgrade, const UpgradeHooks& hooks, UpgradeLock* lock,
                          UpgradeRecord* record) {
  // m and the onEnd closure refer to this element, so the vector must not grow before the function
  // returns.
  std::vector<FleetMember> one(1);
  FleetMember& m = one[0];
  m.mac = mac;
  m.path = path;
  m.session = &device;
  m.engine = &upgrade;
  m.record = record;
  m.readBack = hooks.readBack;
  m.settings = device.Settings();
  if (lock) m.lock = *lock;
  FleetHooks fleet;
  fleet.onStarted = [&hooks](size_t) {
    if (hooks.showProgress) hooks.showProgress();
  };
  int pass = 0;
  fleet.eachPass = [&hooks, &pass] {
    if (hooks.serviceMessage) hooks.serviceMessage();
    // With kRepaintEvery at 12, repaints fall on passes 12, 24 and so on; the count restarts even
    // when repaint is empty.
    if (++pass == kRepaintEvery) {
      if (hooks.repaint) hooks.repaint();
      pass = 0;
    }
  };
  fleet.noSleepLock = hooks.noSleepLock;
  fleet.history = hooks.history;
  fleet.historyNotWritten = hooks.historyNotWritten;
  fleet.store = hooks.store;
  fleet.storeNotWritten = hooks.storeNotWritten;
  fleet.onEnd = [&hooks, &m](size_t) {
    // Read through m.Record() because the caller's record pointer may be null.
    if (m.Record().outcome == UpgradeOutcome::kDone && m.readBack && hooks.readingBack) {
      hooks.readingBack();
    }
  };
  fleet.maxWaitMs = kReceiveWaitMs;
  RunUpgrades(device.Port(), device.SessionClock(), one, 1, fleet);
  // Copied back whatever the outcome, before the local member and its lock go.
  if (lock) *lock = m.lock;
  return m.Record().outcome;
}

}  // namespace qv
