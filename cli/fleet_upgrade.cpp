#include "cli/fleet_upgrade.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/device_ops.h"
#include "cli/fleet_progress.h"
#include "cli/json.h"
#include "cli/link_notice.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/read_back.h"
#include "cli/session_signals.h"
#include "cli/verbose_notices.h"
#include "image/compatibility.h"
#include "image/image_catalog.h"
#include "image/image_header.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_fleet.h"
#include "workflow/upgrade_run.h"

namespace qv::cli {
namespace {

// One device on its way through the command.
struct Unit {
  std::string device;
  MacAddress mac{};
  uint16_t typeMode = 0;
  IdentityRecord deviceRec;
  IdentityRecord imageRec;
  std::string file;
  // Set when the device ends before its session: the message it ends with.
  std::optional<std::string> refused;
  std::string outcome = "refused";
  std::optional<std::string> error;  // the reason beside the refusal's message
};

std::vector<std::string> SplitDevices(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// The identity of `u`: under the search's type field when a search ran, else under either.
bool ReadIdentity(PacketPort& port, bool searched, Unit& u) {
  TargetDevice device(port);
  const int rc = searched ? device.GetDeviceIdentity(u.mac, u.deviceRec)
                          : device.GetDeviceIdentityAnyType(u.mac, u.deviceRec);
  u.typeMode = device.FrameTypeMode;
  return rc == 0;
}

// Pairs `u` with FILE (already read into `imageRec`) or with the walk's choice.
void Pair(PacketPort& port, bool searched, const std::optional<std::string>& file,
          const IdentityRecord& fileRec, bool catalogueWritten, Unit& u) {
  if (!ReadIdentity(port, searched, u)) {
    u.refused = kMsgAccessTargetError;
    u.error = u.device + " did not answer the identity query";
    return;
  }
  if (file) {
    if (CheckCompatibility(fileRec, u.deviceRec) != kCompatible) {
      u.file = *file;
      u.imageRec = fileRec;
      u.refused = kMsgHwTypesMismatch;
      u.error = *file + ": the image is not for the hardware of " + u.device;
      return;
    }
    u.file = *file;
    u.imageRec = fileRec;
    return;
  }
  TargetDevice target(port);
  const CatalogueWalk walk = WalkCatalogue(target, u.deviceRec, "", catalogueWritten);
  switch (walk.result) {
    case PairingResult::kMatch:
      u.file = walk.imagePath;
      u.imageRec = walk.image;
      return;
    case PairingResult::kNoImage:
      u.refused = kMsgNoImage;
      u.error = "no image in the folder suits " + u.device;
      return;
    default:
      u.refused = kMsgCatalogNotFound;
      u.error = "Bin.id: the catalogue of the folder's images could not be written or read";
      return;
  }
}

// The one question for every device whose image is older; no terminal means no, unless
// --yes. Refuses those devices when the answer is no.
void AskAboutOlder(const Invocation& inv, std::vector<Unit>& units) {
  std::vector<Unit*> older;
  for (Unit& u : units) {
    if (!u.refused && NeedsOlderVersionQuestion(VersionText(u.deviceRec), VersionText(u.imageRec)))
      older.push_back(&u);
  }
  if (older.empty() || inv.options.yes) return;
  bool yes = false;
  if (::isatty(STDIN_FILENO) == 1) {
    inv.err << kMsgOlderVersion << '\n';
    for (Unit* u : older) {
      inv.err << "  " << u->device << ": " << VersionText(u->deviceRec) << " -> "
              << VersionText(u->imageRec) << '\n';
    }
    inv.err << "[y/N] " << std::flush;
    std::string answer;
    yes = std::getline(std::cin, answer) &&
          (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes");
  } else {
    for (Unit* u : older) {
      inv.err << kToolName << ": upgrade: " << u->device << ": the image's version "
              << VersionText(u->imageRec) << " is older than the device's "
              << VersionText(u->deviceRec)
              << "; refused with no terminal to ask on (--yes upgrades anyway)\n";
    }
  }
  if (yes) return;
  for (Unit* u : older) {
    u->refused = "refused: the image is older than the device's version";
    u->error = "upgrade: the older image was refused";
  }
}

std::string OutcomeText(UpgradeOutcome outcome) {
  if (outcome == UpgradeOutcome::kStartFailed) return kMsgFileAccessError;
  if (outcome == UpgradeOutcome::kStartNotSent) return "the start frame could not be sent";
  const char* message = OutcomeMessage(outcome);
  return message ? message : "";
}

}  // namespace

int RunFleetUpgrade(const Invocation& inv) {
  const bool all = inv.options.all;
  const size_t maxArgs = all ? 1 : 2;
  std::optional<std::string> file;
  if (inv.args.size() == maxArgs) file = inv.args.back();
  std::vector<Unit> units;
  if (!all) {
    for (const std::string& word : SplitDevices(inv.args[0])) {
      const std::optional<std::string> name = ParseDevice(word);
      if (!name) {
        return ToolFailure(inv, "upgrade: '" + word +
                                    "' is not a device name or MAC address (see quorvel-cli "
                                    "upgrade --help)");
      }
      // A device named twice gets one session: two would share its replies.
      if (std::any_of(units.begin(), units.end(), [&](const Unit& u) { return u.device == *name; }))
        continue;
      Unit u;
      u.device = *name;
      u.mac = TargetDevice::DeviceNameToMac(*name);
      units.push_back(u);
    }
    if (units.empty()) return ToolFailure(inv, "upgrade: no device named");
  }
  // A bad file is found before the wire is touched.
  IdentityRecord fileRec;
  if (file) {
    std::string reason;
    if (!ReadImageFile(*file, fileRec, reason)) {
      return Failure(inv, kExitBadInput, kMsgFileAccessError, reason);
    }
  }
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  PacketPort& port = binding->Port();
  const bool catalogueWritten = file ? false : WriteCatalogue(".");
  // With FILE a listed device needs no search; without it the walk follows the search.
  const bool search = all || !file;
  if (search) {
    std::vector<std::string> names;
    if (SearchDevices(inv, port, names) < 0) return kExitDeviceFailed;
    if (all) {
      for (const std::string& name : names) {
        Unit u;
        u.device = name;
        u.mac = TargetDevice::DeviceNameToMac(name);
        units.push_back(u);
      }
      if (units.empty()) {
        return Failure(inv, kExitDeviceFailed, kMsgAccessTargetError,
                       "no device answered the search");
      }
    } else {
      for (Unit& u : units) {
        if (std::find(names.begin(), names.end(), u.device) == names.end()) {
          u.refused = kMsgAccessTargetError;
          u.error = u.device + " did not answer the search";
        }
      }
    }
  }
  for (Unit& u : units) {
    if (!u.refused) Pair(port, search, file, fileRec, catalogueWritten, u);
  }
  AskAboutOlder(inv, units);

  std::vector<std::string> names;
  std::vector<size_t> running;  // the unit of each member
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].refused) continue;
    names.push_back(units[i].device);
    running.push_back(i);
  }
  const bool terminal = &inv.err == &std::cerr && StderrIsTerminal();
  const bool showProgress = !inv.options.quiet && inv.options.progress != ProgressMode::kNone &&
                            inv.options.progress != ProgressMode::kJson;
  std::ostringstream discard;
  FleetProgress progress(showProgress ? inv.err : discard,
                         terminal && inv.options.progress != ProgressMode::kLines, names);
  std::vector<FleetMember> members(running.size());
  for (size_t k = 0; k < running.size(); ++k) {
    const Unit& u = units[running[k]];
    members[k].mac = u.mac;
    members[k].path = u.file;
    members[k].typeMode = u.typeMode;
    members[k].display = &progress.Display(k);
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<double> seconds(members.size(), 0);
  {
    const LinkNotices linkNotices(port, inv.err);
    std::string held;
    for (const std::string& n : names) held += (held.empty() ? "" : ", ") + n;
    const InterruptHold hold(held, STDERR_FILENO, terminal);
    RunUpgrades(
        port, members, inv.options.jobs.value_or(0), {},
        [&](size_t k) {
          seconds[k] =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
          const bool done = members[k].outcome == UpgradeOutcome::kDone;
          progress.Finish(k, done ? "done" : OutcomeText(members[k].outcome));
        },
        [&](const std::string& why) {
          if (inv.options.verbose) PrintNoSleepLockNotice(inv.err, why);
        });
  }

  bool allDone = true;
  Json devices = Json::array();
  std::ostringstream summary;
  size_t k = 0;
  for (Unit& u : units) {
    UpgradeReport r;
    r.device = u.device;
    r.file = u.file;
    r.deviceVersion = VersionText(u.deviceRec);
    r.imageVersion = VersionText(u.imageRec);
    std::string text;
    if (u.refused) {
      r.outcome = "refused";
      text = *u.refused;
      r.error = u.error;
    } else {
      const FleetMember& m = members[k];
      r.outcome = OutcomeName(m.outcome);
      r.result = m.result;
      r.framesSent = m.framesSent;
      r.seconds = seconds[k];
      ++k;
      if (m.outcome == UpgradeOutcome::kDone) {
        text = "done";
        r.ok = true;
        if (!inv.options.noConfirm) {
          // A device restarts after its reset: its identity read has the whole budget.
          IdentityRecord after;
          std::optional<std::string> versionAfter;
          if (TryReadDeviceIdentity(inv, port, u.device, after)) {
            versionAfter = VersionText(after);
          }
          const ReadBack rb =
              JudgeReadBack(u.device, r.deviceVersion, r.imageVersion, versionAfter);
          r.versionAfter = versionAfter;
          r.confirmed = rb.confirmed;
          r.ok = rb.status == kExitOk;
          if (!rb.warning.empty()) WriteLines(inv.err, rb.warning);
          if (!r.ok) {
            r.error = rb.warning;
            text = "runs " + versionAfter.value_or("?") + ", not the image's " + r.imageVersion;
          }
        }
      } else {
        text = OutcomeText(m.outcome);
      }
    }
    if (!r.ok) allDone = false;
    r.message = text;
    devices.push_back(UpgradeJson(r));
    const std::string after = r.versionAfter.value_or(r.imageVersion);
    summary << u.device << "  " << (r.deviceVersion.empty() ? "-" : r.deviceVersion) << " -> "
            << (after.empty() ? "-" : after) << "  " << text << '\n';
  }
  if (inv.options.json) {
    Json doc = Json::object();
    doc["ok"] = allDone;
    doc["devices"] = devices;
    WriteDocument(inv, doc);
  } else {
    std::string text = summary.str();
    if (!text.empty()) text.pop_back();  // WriteLines ends the last line itself
    WriteLines(inv.out, text);
  }
  return allDone ? kExitOk : kExitDeviceFailed;
}

}  // namespace qv::cli
