#include "workflow/upgrade_run.h"

#include "platform/ascii.h"
#include "protocol/protocol_state.h"
#include "workflow/messages.h"

namespace qv {
namespace {

constexpr size_t kVersionChars = 4;
constexpr int kRepaintEvery = 12;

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

const char* OutcomeMessage(UpgradeOutcome outcome) {
  switch (outcome) {
    case UpgradeOutcome::kResendFailed:
      return kMsgResendFailed;
    case UpgradeOutcome::kDone:
      return kMsgUpgradeSucceeded;
    case UpgradeOutcome::kFailed:
      return kMsgUpgradeFailed;
    default:
      return nullptr;
  }
}

std::unique_ptr<SleepLock> HoldOffSleep(const std::string& devices,
                                        const std::function<void(const std::string&)>& onFail) {
  std::string error;
  std::unique_ptr<SleepLock> lock =
      SleepInhibitor::Current().Take("Quorvel is writing the firmware of " + devices, error);
  if (!lock && onFail) onFail(error);
  return lock;
}

UpgradeOutcome RunUpgrade(TargetDevice& device, const MacAddress& mac, const std::string& path,
                          CUpgradeDlg& upgrade, const UpgradeHooks& hooks) {
  ProtocolState& ps = device.protocolState;
  if (device.StartUpgrade(mac.data(), path.c_str()) != kStartOk) {
    // Code 2 leaves nothing open; the session is left where preparation stopped.
    return UpgradeOutcome::kStartFailed;
  }
  const std::unique_ptr<SleepLock> awake =
      HoldOffSleep(TargetDevice::MacToDeviceName(mac), hooks.noSleepLock);
  if (device.SendStart() != kSenderOk) {
    device.CloseImage();
    return UpgradeOutcome::kStartNotSent;
  }
  ProgressDisplay& progress = upgrade.m_progressDlg;
  progress.m_strStatus.clear();
  progress.m_strPercent.clear();
  progress.SetPosition(0);
  if (hooks.showProgress) hooks.showProgress();
  int pass = 0;
  for (;;) {
    upgrade.ReceiveAndHandle(device);
    if (device.CheckTimeout() != kTimeoutOk) {
      device.CloseImage();
      return UpgradeOutcome::kResendFailed;
    }
    if (ps.state == PS_DONE) {
      device.CloseImage();
      return UpgradeOutcome::kDone;
    }
    if (ps.state == PS_FAILED) {
      device.CloseImage();
      return UpgradeOutcome::kFailed;
    }
    if (hooks.serviceMessage) hooks.serviceMessage();
    if (++pass == kRepaintEvery) {
      if (hooks.repaint) hooks.repaint();
      pass = 0;
    }
  }
}

}  // namespace qv
