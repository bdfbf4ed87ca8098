// The core of the find-and-upgrade command, free of windows: the older-version check and
// the run of one device's upgrade.
//
// The application's command runs it; it supplies the progress display (through
// CUpgradeDlg) and hooks for what only a window system has. Runs on the caller's thread,
// which must be the one that owns the session; blocks until the session ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/mac_address.h"
#include "protocol/upgrade_engine.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_lock.h"
#include "workflow/upgrade_record.h"

namespace qv {

class HistoryWriter;
class DeviceStore;

// True when the user must be asked before an image of version `upgrade` replaces
// `current`: only when the first four characters of both are all at most '9' (decimal
// digits pass, the hex letters do not) and `upgrade` is lower than `current`, compared
// ignoring case. A character missing from a short text counts as a letter, so then no
// question is asked; bytes above 0x7F count as letters too.
bool NeedsOlderVersionQuestion(std::string_view current, std::string_view upgrade);

// The passes of an upgrade's loop from one forced repaint of the windows to the next: the
// find command's window and the LAN window alike.
constexpr int kRepaintEvery = 12;

struct UpgradeHooks {
  // Called once the start frame has gone out and the progress texts are cleared: show the
  // progress window.
  std::function<void()> showProgress;
  // Called once per pass: service at most one waiting window message.
  std::function<void()> serviceMessage;
  // Called after every kRepaintEvery passes: repaint the windows at once.
  std::function<void()> repaint;
  // Called with the reason when the machine could not be kept from sleeping during the
  // session (no logind, say); the upgrade goes on without the lock.
  std::function<void(const std::string&)> noSleepLock;
  // After a done reset, read the identity again on the road (the record's versionAfter);
  // `readingBack` is called as that read begins.
  bool readBack = false;
  std::function<void()> readingBack;
  // Where the session's lines go (see FleetHooks::history); none: nowhere.
  HistoryWriter* history = nullptr;
  std::function<void(const std::string&)> historyNotWritten;
  // This PC's record of its devices (see FleetHooks::store); none: the history alone.
  const DeviceStore* store = nullptr;
  std::function<void(const std::string&)> storeNotWritten;
};

// Prepares the session for `mac` and the image at `path`, keeps the machine from sleeping,
// sends the start frame and runs the passes (the frames received for the session, the
// time-out step, the hooks) until the session ends or a frame cannot be sent again: the
// upgrades' road (workflow/upgrade_fleet.h) with `device` and `upgrade` as its one member,
// no pass waiting longer than the port's 10 ms receive wait. The image file is closed on
// every outcome but kStartFailed and kLocked, where it was never opened. Empty hooks are
// skipped. `lock`, when given, is the device's lock: used when the caller holds it already,
// and left holding the run's lock for the caller's read-back (with the refusal's text on
// kLocked); without it the lock goes when the run returns. `record`, when given, is the
// member's record (its device's facts set by the caller), filled by the run.
UpgradeOutcome RunUpgrade(TargetDevice& device, const MacAddress& mac, const std::string& path,
                          CUpgradeDlg& upgrade, const UpgradeHooks& hooks = {},
                          UpgradeLock* lock = nullptr, UpgradeRecord* record = nullptr);

}  // namespace qv
