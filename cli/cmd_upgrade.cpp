// quorvel-cli upgrade DEVICE [FILE]: the find-and-upgrade command for one device, with the
// image given or chosen by the device list's catalogue walk.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/device_ops.h"
#include "cli/fleet_upgrade.h"
#include "cli/json.h"
#include "cli/link_notice.h"
#include "cli/match_walk.h"
#include "cli/progress.h"
#include "image/compatibility.h"
#include "image/image_header.h"
#include "net/packet_port.h"
#include "protocol/protocol_state.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_run.h"

namespace qv::cli {
namespace {

int RunUpgradeCommand(const Invocation& inv);

const Command kUpgrade{
    "upgrade", "upgrade DEVICE [FILE] | upgrade --all [FILE] | upgrade DEV1,DEV2,... [FILE]",
    "upgrade DEVICE with FILE, or with the image the walk chooses",
    "Upgrades DEVICE with the firmware image FILE. Before anything is sent: the device's\n"
    "identity is read (\"Access Target Error!\", status 1, when it does not answer), FILE\n"
    "must hold an image header (\"File Access Error !\", status 2) and must suit the device\n"
    "(\"H/W Types Mismatch!\", status 2). Without FILE the wire is searched and the image\n"
    "catalogue walked as the device list does; \"None\" (status 1) when no image suits.\n"
    "An image older than the device's version is asked about on the terminal; with no\n"
    "terminal it is refused (status 1) unless --yes is given. The phase, a bar and the\n"
    "percentage are shown on standard error. Success prints \"Aggiornamento riuscito !\"\n"
    "(status 0); a failure prints its message (status 1). With --json: the outcome, the\n"
    "session's result code, the frames sent and the seconds taken.\n"
    "\n"
    "With --all every device one search finds is upgraded; with DEV1,DEV2,... the devices\n"
    "listed (no search when FILE is given). Each device is paired as above, one question\n"
    "covers every older image, then the sessions run side by side (--jobs N: at most N at\n"
    "once). A line per device shows its progress; a summary line per device ends the run\n"
    "(status 0 when every device is done, 1 when any failed or was refused). With --json:\n"
    "{\"ok\": ..., \"devices\": [one upgrade document per device]}.\n",
    RunUpgradeCommand};
const CommandRegistrar kRegisterUpgrade(kUpgrade);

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

// The older-version question on the terminal; no terminal means no.
bool AskOlderVersion(const Invocation& inv, const std::string& current,
                     const std::string& upgrade) {
  if (inv.options.yes) return true;
  if (::isatty(STDIN_FILENO) != 1) {
    inv.err << kToolName << " upgrade: the image's version " << upgrade
            << " is older than the device's " << current
            << "; refused with no terminal to ask on (--yes upgrades anyway)\n";
    return false;
  }
  inv.err << kMsgOlderVersion << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

struct Chosen {
  std::string device;
  std::string file;
  IdentityRecord deviceRec;
  IdentityRecord imageRec;
};

int Transfer(const Invocation& inv, PacketPort& port, const Chosen& c) {
  const std::string current = VersionText(c.deviceRec), upgrade = VersionText(c.imageRec);
  if (NeedsOlderVersionQuestion(current, upgrade) && !AskOlderVersion(inv, current, upgrade)) {
    if (inv.options.json) {
      UpgradeReport r;
      r.device = c.device;
      r.file = c.file;
      r.outcome = "refused";
      r.deviceVersion = current;
      r.imageVersion = upgrade;
      inv.out << UpgradeJson(r) << '\n';
    }
    return kExitDeviceFailed;
  }
  TargetDevice device(port);
  CliProgressDisplay display(ProgressLine(inv));
  CUpgradeDlg engine(display);
  const LinkNotices linkNotices(port, inv.err);
  const uint64_t framesBefore = port.FramesSent();
  const auto started = std::chrono::steady_clock::now();
  const UpgradeOutcome outcome =
      RunUpgrade(device, TargetDevice::DeviceNameToMac(c.device), c.file, engine);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  ProgressLine(inv).End();

  const char* message = OutcomeMessage(outcome);
  std::string text = message ? message : "";
  if (outcome == UpgradeOutcome::kStartFailed) text = kMsgFileAccessError;
  if (outcome == UpgradeOutcome::kStartNotSent) {
    text = std::string(kToolName) + " upgrade: the start frame could not be sent";
  }
  const bool ok = outcome == UpgradeOutcome::kDone;
  if (inv.options.json) {
    UpgradeReport r;
    r.device = c.device;
    r.file = c.file;
    r.outcome = OutcomeName(outcome);
    r.message = text;
    r.result = device.protocolState.result;
    r.framesSent = port.FramesSent() - framesBefore;
    r.seconds = took.count();
    r.deviceVersion = current;
    r.imageVersion = upgrade;
    inv.out << UpgradeJson(r) << '\n';
  }
  if (ok) {
    if (!inv.options.json) inv.out << text << '\n';
    return kExitOk;
  }
  inv.err << text << '\n';
  return outcome == UpgradeOutcome::kStartFailed ? kExitBadInput : kExitDeviceFailed;
}

int RunUpgradeCommand(const Invocation& inv) {
  if (inv.options.all || (!inv.args.empty() && inv.args[0].find(',') != std::string::npos)) {
    return RunFleetUpgrade(inv);
  }
  if (inv.args.empty() || inv.args.size() > 2) {
    return UsageError(inv, kUpgrade, "expected DEVICE and at most one FILE");
  }
  Chosen c;
  c.device = inv.args[0];
  if (!IsDeviceName(c.device)) {
    return UsageError(inv, kUpgrade, "'" + c.device + "' is not a device name");
  }
  const bool byHand = inv.args.size() == 2;
  // A bad file is found before the wire is touched.
  if (byHand) {
    c.file = inv.args[1];
    if (LocateImageHeader(c.file, c.imageRec) != kHeaderFound) {
      return Fail(inv.err, kMsgFileAccessError);
    }
  }
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv.options, inv.err, status);
  if (!binding) return status;
  if (byHand) {
    if (!ReadDeviceIdentity(inv, binding->Port(), c.device, c.deviceRec)) return kExitDeviceFailed;
    if (CheckCompatibility(c.imageRec, c.deviceRec) != kCompatible) {
      return Fail(inv.err, kMsgHwTypesMismatch);
    }
  } else {
    MatchResult m;
    if (int rc = MatchDevice(inv, binding->Port(), c.device, m); rc != kExitOk) return rc;
    if (!m.file) {
      inv.err << "None\n";
      return kExitDeviceFailed;
    }
    c.file = *m.file;
    c.deviceRec = m.deviceRec;
    c.imageRec = m.imageRec;
  }
  return Transfer(inv, binding->Port(), c);
}

}  // namespace
}  // namespace qv::cli
