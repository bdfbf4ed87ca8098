#include "workflow/upgrade_run.h"

#include "platform/low_file.h"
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

unsigned char Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

void CloseImage() {
  ProtocolState& ps = g_protocolState;
  if (ps.imageFile >= 0) LowClose(ps.imageFile);
  ps.imageFile = -1;
}

}  // namespace

bool NeedsOlderVersionQuestion(std::string_view current, std::string_view upgrade) {
  for (size_t i = 0; i < kVersionChars; ++i) {
    if (VersionCharAt(current, i) > '9' || VersionCharAt(upgrade, i) > '9') return false;
  }
  // All eight characters are present here; compare the four-character texts.
  for (size_t i = 0; i < kVersionChars; ++i) {
    const unsigned char u = Lower(VersionCharAt(upgrade, i));
    const unsigned char c = Lower(VersionCharAt(current, i));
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

UpgradeOutcome RunUpgrade(TargetDevice& device, const MacAddress& mac, const std::string& path,
                          CUpgradeDlg& upgrade, const UpgradeHooks& hooks) {
  ProtocolState& ps = g_protocolState;
  if (device.StartUpgrade(mac.data(), path.c_str()) != kStartOk) {
    // Code 2 leaves nothing open; the session is left where preparation stopped.
    return UpgradeOutcome::kStartFailed;
  }
  if (device.SendStart(ps) != kSenderOk) {
    CloseImage();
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
      CloseImage();
      return UpgradeOutcome::kResendFailed;
    }
    if (ps.state == PS_DONE) {
      CloseImage();
      return UpgradeOutcome::kDone;
    }
    if (ps.state == PS_FAILED) {
      CloseImage();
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
