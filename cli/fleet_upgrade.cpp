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
#include "cli/progress.h"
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
    return;
  }
  if (file) {
    if (CheckCompatibility(fileRec, u.deviceRec) != kCompatible) {
      u.imageRec = fileRec;
      u.refused = kMsgHwTypesMismatch;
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
      u.refused = "None";
      return;
    default:
      u.refused = kMsgCatalogNotFound;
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
      inv.err << kToolName << " upgrade: " << u->device << ": the image's version "
              << VersionText(u->imageRec) << " is older than the device's "
              << VersionText(u->deviceRec)
              << "; refused with no terminal to ask on (--yes upgrades anyway)\n";
    }
  }
  if (yes) return;
  for (Unit* u : older) u->refused = "refused: the image is older than the device's version";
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
  if ((!all && inv.args.empty()) || inv.args.size() > maxArgs) {
    inv.err << kToolName
            << " upgrade: expected --all [FILE] or DEV1,DEV2,... [FILE] (see quorvel-cli upgrade "
               "--help)\n";
    return kExitBadInput;
  }
  std::optional<std::string> file;
  if (inv.args.size() == maxArgs) file = inv.args.back();
  std::vector<Unit> units;
  if (!all) {
    for (const std::string& name : SplitDevices(inv.args[0])) {
      if (!IsDeviceName(name)) {
        inv.err << kToolName << " upgrade: '" << name
                << "' is not a device name (see quorvel-cli upgrade --help)\n";
        return kExitBadInput;
      }
      Unit u;
      u.device = name;
      u.mac = TargetDevice::DeviceNameToMac(name);
      units.push_back(u);
    }
    if (units.empty()) {
      inv.err << kToolName << " upgrade: no device named (see quorvel-cli upgrade --help)\n";
      return kExitBadInput;
    }
  }
  // A bad file is found before the wire is touched.
  IdentityRecord fileRec;
  if (file && LocateImageHeader(*file, fileRec) != kHeaderFound) {
    return Fail(inv.err, kMsgFileAccessError);
  }
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv.options, inv.err, status);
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
        inv.err << kToolName << " upgrade: no device answered the search\n";
        return kExitDeviceFailed;
      }
    } else {
      for (Unit& u : units) {
        if (std::find(names.begin(), names.end(), u.device) == names.end())
          u.refused = u.device + " did not answer the search";
      }
    }
  }
  for (Unit& u : units) {
    if (!u.refused) Pair(port, search, file, fileRec, catalogueWritten, u);
  }
  AskAboutOlder(inv, units);

  std::vector<std::string> names;
  std::vector<size_t> running;  // index into units of each member
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].refused) continue;
    names.push_back(units[i].device);
    running.push_back(i);
  }
  FleetProgress progress(inv.err, &inv.err == &std::cerr && StderrIsTerminal(), names);
  std::vector<FleetMember> members(running.size());
  for (size_t k = 0; k < running.size(); ++k) {
    const Unit& u = units[running[k]];
    members[k].mac = u.mac;
    members[k].path = u.file;
    members[k].typeMode = u.typeMode;
    members[k].display = &progress.Display(k);
  }
  const LinkNotices linkNotices(port, inv.err);
  const auto started = std::chrono::steady_clock::now();
  std::vector<double> seconds(members.size(), 0);
  RunUpgrades(port, members, inv.options.jobs, {}, [&](size_t k) {
    seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool done = members[k].outcome == UpgradeOutcome::kDone;
    progress.Finish(k, done ? "done" : OutcomeText(members[k].outcome));
  });

  bool allDone = true;
  std::vector<std::string> documents;
  std::ostringstream summary;
  size_t k = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    Unit& u = units[i];
    UpgradeReport r;
    r.device = u.device;
    r.file = u.file;
    r.deviceVersion = VersionText(u.deviceRec);
    r.imageVersion = VersionText(u.imageRec);
    std::string text;
    if (u.refused) {
      allDone = false;
      r.outcome = "refused";
      text = *u.refused;
    } else {
      const FleetMember& m = members[k];
      r.outcome = OutcomeName(m.outcome);
      r.result = m.result;
      r.framesSent = m.framesSent;
      r.seconds = seconds[k];
      ++k;
      text = m.outcome == UpgradeOutcome::kDone ? "done" : OutcomeText(m.outcome);
      if (m.outcome != UpgradeOutcome::kDone) allDone = false;
    }
    r.message = text;
    documents.push_back(UpgradeJson(r));
    summary << u.device << "  " << (r.deviceVersion.empty() ? "-" : r.deviceVersion) << " -> "
            << (r.imageVersion.empty() ? "-" : r.imageVersion) << "  " << text << '\n';
  }
  if (inv.options.json) {
    std::string doc = std::string("{\"ok\": ") + (allDone ? "true" : "false") + ", \"devices\": [";
    for (size_t i = 0; i < documents.size(); ++i) doc += (i ? ", " : "") + documents[i];
    inv.out << doc << "]}\n";
  } else {
    inv.out << summary.str();
  }
  return allDone ? kExitOk : kExitDeviceFailed;
}

}  // namespace qv::cli
