// quorvel-cli upgrade DEVICE [FILE]: the find-and-upgrade command for one device, with the
// image given or chosen by the device list's catalogue walk, and the version read back
// after the reset.
#include <sys/stat.h>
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
#include "cli/read_back.h"
#include "cli/session_signals.h"
#include "cli/upgrade_progress.h"
#include "cli/verbose_notices.h"
#include "image/compatibility.h"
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
    "upgrade", "upgrade DEVICE[,DEVICE...] [FILE] | upgrade --all [FILE]",
    "upgrade DEVICE with FILE or the image the walk chooses",
    "Upgrades DEVICE (a name or a MAC address) with the firmware image FILE. Before\n"
    "anything is sent: the device's identity is read (\"Access Target Error!\", status 1,\n"
    "when it does not answer), FILE must hold an image header (\"File Access Error !\",\n"
    "status 2, and a line with the reason) and must suit the device (\"H/W Types\n"
    "Mismatch!\", status 2). Without FILE the wire is searched and \"Bin.id\" walked as\n"
    "list --long does; \"None\" (status 1) when no image suits. An image older than the\n"
    "device's version is asked about on the terminal; with no terminal it is refused\n"
    "(status 1) unless --yes is given.\n"
    "\n"
    "Progress goes to standard error: on a terminal one bar over the writes and the\n"
    "verifies (100 % once the device has reset) with the bytes done, the rate and the time\n"
    "left; elsewhere a line at each change of phase and every 10 %; --progress=json gives\n"
    "JSON lines {device, phase, status, done, total, percent}; -q shows none.\n"
    "\n"
    "From the start frame to the end of the session Ctrl-C, SIGTERM and SIGHUP do not stop\n"
    "the upgrade: the first prints a line, the third within 5 s abandons it (status 130,\n"
    "the device is left half-written and must be upgraded again). The machine is kept from\n"
    "sleeping meanwhile. If the PC's link goes down, a line says so and the upgrade waits\n"
    "within its retry budget; another says when the link is back.\n"
    "\n"
    "Success prints \"Aggiornamento riuscito !\" (status 0), then reads the identity again\n"
    "and prints \"DEVICE: OLD -> NEW\". A device that then runs another version than the\n"
    "image's: status 1; one that does not answer: a warning, status 0. --no-confirm skips\n"
    "that read. A failure prints its message (status 1). With --json: the outcome, the\n"
    "session's result code, the frames sent, the seconds taken, versionAfter and\n"
    "confirmed.\n"
    "\n"
    "upgrade --all [FILE] upgrades every device one search finds; upgrade DEV1,DEV2,...\n"
    "[FILE] the devices listed (with FILE, no search). Each is paired as above, one\n"
    "question covers every older image, then the sessions run side by side (--jobs N: at\n"
    "most N at once), a line per device showing its progress, and a summary line per\n"
    "device ends the run: status 0 when every device is done, 1 when any failed or was\n"
    "refused. With --json: {\"ok\", \"devices\": [one upgrade's document per device]}.\n",
    RunUpgradeCommand};
const CommandRegistrar kRegisterUpgrade(kUpgrade);

// The older-version question on the terminal; no terminal means no.
bool AskOlderVersion(const Invocation& inv, const std::string& current, const std::string& upgrade,
                     std::string& refusal) {
  if (inv.options.yes) return true;
  if (::isatty(STDIN_FILENO) != 1) {
    refusal = "upgrade: the image's version " + upgrade + " is older than the device's " + current +
              "; refused with no terminal to ask on (--yes upgrades anyway)";
    return false;
  }
  inv.err << kMsgOlderVersion << " [y/N] " << std::flush;
  std::string answer;
  if (std::getline(std::cin, answer) &&
      (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes")) {
    return true;
  }
  refusal = "upgrade: the older image was refused";
  return false;
}

struct Chosen {
  std::string device;
  std::string file;
  IdentityRecord deviceRec;
  IdentityRecord imageRec;
};

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The session itself, with the requests to stop held; the outcome and what it took.
UpgradeOutcome RunSession(const Invocation& inv, PacketPort& port, const Chosen& c,
                          UpgradeReport& r) {
  const bool terminal = &inv.err == &std::cerr && StderrIsTerminal();
  std::unique_ptr<ProgressView> view =
      MakeProgressView(inv.options, ProgressLine(inv), inv.err, terminal, c.device);
  UpgradeProgress display(FileSize(c.file), *view);
  CUpgradeDlg engine(display);
  TargetDevice device(port);
  WatchResends(inv.options, inv.err, device, c.device);
  UpgradeHooks hooks;
  if (inv.options.verbose) {
    hooks.noSleepLock = [&inv](const std::string& why) { PrintNoSleepLockNotice(inv.err, why); };
  }
  const LinkNotices linkNotices(port, inv.err);
  const uint64_t framesBefore = port.FramesSent();
  const auto started = std::chrono::steady_clock::now();
  UpgradeOutcome outcome;
  {
    InterruptHold hold(c.device, STDERR_FILENO, terminal);
    outcome = RunUpgrade(device, TargetDevice::DeviceNameToMac(c.device), c.file, engine, hooks);
  }
  display.Finish(outcome == UpgradeOutcome::kDone);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  r.outcome = OutcomeName(outcome);
  r.result = device.protocolState.result;
  r.framesSent = port.FramesSent() - framesBefore;
  r.seconds = took.count();
  return outcome;
}

int Transfer(const Invocation& inv, PacketPort& port, const Chosen& c) {
  UpgradeReport r;
  r.device = c.device;
  r.file = c.file;
  r.deviceVersion = VersionText(c.deviceRec);
  r.imageVersion = VersionText(c.imageRec);
  std::string refusal;
  if (NeedsOlderVersionQuestion(r.deviceVersion, r.imageVersion) &&
      !AskOlderVersion(inv, r.deviceVersion, r.imageVersion, refusal)) {
    r.outcome = "refused";
    r.error = refusal;
    r.message = refusal;
    if (inv.options.json) WriteDocument(inv, UpgradeJson(r));
    return ToolFailure(inv, refusal, kExitDeviceFailed);
  }

  const UpgradeOutcome outcome = RunSession(inv, port, c, r);
  if (outcome != UpgradeOutcome::kDone) {
    std::string message, reason;
    int status = kExitDeviceFailed;
    switch (outcome) {
      case UpgradeOutcome::kStartFailed: {
        message = kMsgFileAccessError;
        IdentityRecord ignored;
        if (ReadImageFile(c.file, ignored, reason)) reason = c.file + ": cannot be opened";
        status = kExitBadInput;
        break;
      }
      case UpgradeOutcome::kStartNotSent:
        reason = "upgrade: the start frame could not be sent";
        break;
      default:
        message = OutcomeMessage(outcome) ? OutcomeMessage(outcome) : "";
        break;
    }
    r.message = message.empty() ? reason : message;
    if (!reason.empty()) r.error = reason;
    if (inv.options.json) WriteDocument(inv, UpgradeJson(r));
    return Failure(inv, status, message, reason);
  }

  r.message = kMsgUpgradeSucceeded;
  if (!inv.options.json) inv.out << kMsgUpgradeSucceeded << '\n' << std::flush;
  int status = kExitOk;
  if (!inv.options.noConfirm) {
    IdentityRecord after;
    std::optional<std::string> versionAfter;
    if (TryReadDeviceIdentity(inv, port, c.device, after)) versionAfter = VersionText(after);
    const ReadBack rb = JudgeReadBack(c.device, r.deviceVersion, r.imageVersion, versionAfter);
    r.versionAfter = versionAfter;
    r.confirmed = rb.confirmed;
    status = rb.status;
    if (!rb.line.empty() && !inv.options.json) inv.out << rb.line << '\n';
    if (!rb.warning.empty()) WriteLines(inv.err, rb.warning);
    if (rb.status != kExitOk) r.error = rb.warning;
  }
  r.ok = status == kExitOk;
  if (inv.options.json) WriteDocument(inv, UpgradeJson(r));
  return status;
}

int RunUpgradeCommand(const Invocation& inv) {
  const size_t most = inv.options.all ? 1 : 2;
  if ((!inv.options.all && inv.args.empty()) || inv.args.size() > most) {
    return UsageError(inv, kUpgrade,
                      inv.options.all ? "expected at most one FILE with --all"
                                      : "expected DEVICE and at most one FILE");
  }
  if (inv.options.all || inv.args[0].find(',') != std::string::npos) return RunFleetUpgrade(inv);
  Chosen c;
  if (std::optional<std::string> name = ParseDevice(inv.args[0])) {
    c.device = *name;
  } else {
    return UsageError(inv, kUpgrade, "'" + inv.args[0] + "' is not a device name or MAC address");
  }
  const bool byHand = inv.args.size() == 2;
  // A bad file is found before the wire is touched.
  if (byHand) {
    c.file = inv.args[1];
    std::string reason;
    if (!ReadImageFile(c.file, c.imageRec, reason)) {
      return Failure(inv, kExitBadInput, kMsgFileAccessError, reason);
    }
  }
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  if (byHand) {
    if (!ReadDeviceIdentity(inv, binding->Port(), c.device, c.deviceRec)) return kExitDeviceFailed;
    if (CheckCompatibility(c.imageRec, c.deviceRec) != kCompatible) {
      return Failure(inv, kExitBadInput, kMsgHwTypesMismatch,
                     c.file + ": the image is not for the hardware of " + c.device);
    }
  } else {
    MatchResult m;
    if (int rc = MatchDevice(inv, binding->Port(), c.device, m); rc != kExitOk) return rc;
    if (!m.file) {
      return Failure(inv, kExitDeviceFailed, kMsgNoImage,
                     "no image in the folder suits " + c.device);
    }
    c.file = *m.file;
    c.deviceRec = m.deviceRec;
    c.imageRec = m.imageRec;
  }
  return Transfer(inv, binding->Port(), c);
}

}  // namespace
}  // namespace qv::cli
