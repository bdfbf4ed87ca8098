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

const char* OutcomeName(UpgradeOutcome outcome) {
  switch (outcome) {
    case UpgradeOutcome::kStartFailed:
      return "start-failed";
    case UpgradeOutcome::kStartNotSent:
      return "start-not-sent";
    case UpgradeOutcome::kResendFailed:
      return "resend-failed";
    case UpgradeOutcome::kDone:
      return "done";
    case UpgradeOutcome::kFailed:
      return "failed";
  }
  return "failed";
}

bool SendStartFrame(TargetDevice& device, ProgressDisplay& progress) {
  if (device.SendStart() != kSenderOk) {
    device.CloseImage();
    return false;
  }
  progress.m_strStatus.clear();
  progress.m_strPercent.clear();
  progress.SetPosition(0);
  return true;
}

std::optional<UpgradeOutcome> EndedOutcome(TargetDevice& device, int timeoutResult) {
  std::optional<UpgradeOutcome> outcome;
  if (timeoutResult != kTimeoutOk) {
    outcome = UpgradeOutcome::kResendFailed;
  } else if (device.protocolState.state == PS_DONE) {
    outcome = UpgradeOutcome::kDone;
  } else if (device.protocolState.state == PS_FAILED) {
    outcome = UpgradeOutcome::kFailed;
  }
  if (outcome) device.CloseImage();
  return outcome;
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
  if (device.StartUpgrade(mac.data(), path.c_str()) != kStartOk) {
    // Code 2 leaves nothing open; the session is left where preparation stopped.
    return UpgradeOutcome::kStartFailed;
  }
  const std::unique_ptr<SleepLock> awake =
      HoldOffSleep(TargetDevice::MacToDeviceName(mac), hooks.noSleepLock);
  if (!SendStartFrame(device, upgrade.m_progressDlg)) return UpgradeOutcome::kStartNotSent;
  if (hooks.showProgress) hooks.showProgress();
  int pass = 0;
  for (;;) {
    upgrade.ReceiveAndHandle(device);
    if (std::optional<UpgradeOutcome> ended = EndedOutcome(device, device.CheckTimeout())) {
      return *ended;
    }
    if (hooks.serviceMessage) hooks.serviceMessage();
    if (++pass == kRepaintEvery) {
      if (hooks.repaint) hooks.repaint();
      pass = 0;
    }
  }
}

}  // namespace qv
