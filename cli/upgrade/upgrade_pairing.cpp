#include "cli/upgrade/upgrade_pairing.h"

#include <algorithm>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/wire/match_walk.h"
#include "image/compatibility.h"
#include "image/image_catalog.h"
#include "platform/file_info.h"
#include "protocol/image_blocks.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/stop_words.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

std::vector<std::string> SplitDevices(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// A device named twice gets one session: two would share its replies.
void AddUnit(UpgradeJob& job, const std::string& name) {
  auto same = [&](const UpgradeUnit& u) { return u.record.device == name; };
  if (std::any_of(job.units.begin(), job.units.end(), same)) return;
  UpgradeUnit u;
  u.record.device = name;
  u.record.mac = TargetDevice::DeviceNameToMac(name);
  job.units.push_back(u);
}

void Refuse(UpgradeUnit& u, PlanStep as, int status, const char* message, const Text& reason) {
  u.refused = UnitEnd{status, Tr(message), reason};
  u.refusedAs = as;
}

// Why the image at `file` cannot be sent whole: longer than its segment and the frames'
// offsets reach; none when it can (or its size cannot be read: its opening says why).
std::optional<Text> TooLongReason(const std::string& file, const IdentityRecord& rec) {
  const std::optional<FileInfo> info = ReadFileInfo(file);
  const uint16_t segment = rec.U16(kCodeSegment);
  if (!info || info->size <= ReachableImageBytes(segment)) return std::nullopt;
  const StopWords w = TooLongWords(file, info->size, segment);
  return Text{w.c, w.shown};
}

// FILE, when it suits the device.
void PairWithFile(const UpgradeJob& job, UpgradeUnit& u) {
  u.file = *job.file;
  u.imageRec = job.fileRec;
  if (CheckCompatibility(job.fileRec, DeviceIdentity(u)) != kCompatible) {
    Refuse(u, PlanStep::kNotSuited, kExitBadInput, kMsgHwTypesMismatch,
           Prefixed(u.file, Tr("the image is not for the hardware of %s", {u.record.device})));
  }
}

void PairByWalk(UpgradeJob& job, bool catalogueWritten, UpgradeUnit& u) {
  MatchResult m;
  m.deviceRec = DeviceIdentity(u);
  const PairingResult result =
      WalkCatalogueFor(*job.port, job.inv.clock, job.inv.keyword, catalogueWritten, m);
  WarnUnreadable(job.inv, m);
  switch (result) {
    case PairingResult::kMatch:
      u.file = *m.file;
      u.imageRec = m.imageRec;
      TellChoice(job.inv, u.record.device, m);
      if (const std::optional<Text> why = TooLongReason(u.file, u.imageRec)) {
        Refuse(u, PlanStep::kNotSuited, kExitBadInput, kMsgFileAccessError, *why);
      }
      return;
    case PairingResult::kNoImage:
      Refuse(u, PlanStep::kNotSuited, kExitDeviceFailed, kMsgNoImage, NoImageText(u.record.device));
      return;
    default:
      Refuse(u, PlanStep::kNotSuited, kExitDeviceFailed, kMsgCatalogNotFound,
             CatalogueFailureText(u.record.device));
      return;
  }
}

// "2026-12-19 03:02" of an IsoTimeText, in this PC's local time.
std::string MinuteText(const std::string& iso) { return LocalTimeText(iso).substr(0, 16); }

// Every write risks the device: one that runs the image's version already is left alone,
// unless the last session this PC recorded for it left it half-written (a half-written
// device may answer with either identity, so its claim proves nothing).
void MarkIfCurrent(const UpgradeJob& job, UpgradeUnit& u) {
  const std::optional<HistoryEntry> last = LastSessionOf(job.sessions, u.record.mac);
  if (last && last->HalfWritten()) {
    u.record.halfWrittenBefore = true;
    u.halfWrittenWhen = StartedText(last->record);
    WriteLines(
        job.inv.err,
        ToolLine(HalfWrittenBeforeText(u.record.device, MinuteText(u.halfWrittenWhen))).shown);
  }
  if (PlanOf(job, u) != PlanStep::kCurrent) return;
  const std::string version = VersionText(DeviceIdentity(u));
  u.refused = UnitEnd{kExitOk, AlreadyCurrentText(u.record.device, version), {}};
  u.current = true;
}

// The devices the search found stand for --all; listed ones it did not find are refused.
int TakeSearch(UpgradeJob& job, const std::vector<std::string>& names) {
  if (job.inv.options.all) {
    for (const std::string& name : names) AddUnit(job, name);
    if (job.units.empty()) {
      return Failure(job.inv, kExitDeviceFailed, Tr(kMsgAccessTargetError),
                     Tr("no device answered the search"));
    }
    return kExitOk;
  }
  for (UpgradeUnit& u : job.units) {
    if (std::find(names.begin(), names.end(), u.record.device) == names.end()) {
      Refuse(u, PlanStep::kNotFound, kExitDeviceFailed, kMsgAccessTargetError,
             NotInSearchText(u.record.device));
    }
  }
  return kExitOk;
}

}  // namespace

int ReadTargets(UpgradeJob& job, const Command& command) {
  const Invocation& inv = job.inv;
  const bool all = inv.options.all;
  const size_t most = all ? 1 : 2;
  if ((!all && inv.args.empty()) || inv.args.size() > most) {
    return UsageError(inv, command,
                      all ? Tr("expected at most one FILE with %s", {"--all"})
                          : Tr("expected DEVICE and at most one FILE"));
  }
  job.alone = !all && inv.args[0].find(',') == std::string::npos;
  if (inv.args.size() == most) job.file = inv.args.back();
  if (!all) {
    const std::vector<std::string> words =
        job.alone ? std::vector<std::string>{inv.args[0]} : SplitDevices(inv.args[0]);
    for (const std::string& word : words) {
      const std::optional<std::string> name = ParseDevice(word);
      if (!name) {
        return UsageError(inv, command, Tr("'%s' is not a device name or MAC address", {word}));
      }
      AddUnit(job, *name);
    }
    if (job.units.empty()) return UsageError(inv, command, Tr("no device named"));
  }
  Text reason;
  if (job.file && !ReadImageFile(*job.file, job.inv.keyword, job.fileRec, reason)) {
    return Failure(inv, kExitBadInput, Tr(kMsgFileAccessError), reason);
  }
  // Before any frame: such an image would overwrite its own first blocks.
  if (job.file) {
    if (const std::optional<Text> why = TooLongReason(*job.file, job.fileRec)) {
      return Failure(inv, kExitBadInput, Tr(kMsgFileAccessError), *why);
    }
  }
  return kExitOk;
}

PlanStep PlanOf(const UpgradeJob& job, const UpgradeUnit& u) {
  if (u.current) return PlanStep::kCurrent;
  if (u.refused) return u.askedRefusal ? PlanStep::kOlder : u.refusedAs;
  const GlobalOptions& options = job.inv.options;
  return DecideUpgrade({VersionText(DeviceIdentity(u)), VersionText(u.imageRec),
                        u.record.halfWrittenBefore, options.reinstall, options.yes});
}

Text AlreadyCurrentText(const std::string& device, const std::string& version) {
  return Tr("%s already runs %s; --reinstall writes it anyway", {device, version});
}

Text HalfWrittenBeforeText(const std::string& device, const std::string& when) {
  return Tr("%s was left half-written by the upgrade of %s; writing it again", {device, when});
}

int SearchUnits(UpgradeJob& job) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  job.catalogueWritten = job.file ? false : WriteCatalogue(".");
  // With FILE a listed device needs no search; without it the walk follows the search.
  job.searched = job.inv.options.all || !job.file;
  if (!job.searched) return kExitOk;
  std::vector<std::string> names;
  if (SearchDevices(job.inv, job.line, *job.port, job.lan, names) < 0) return kExitDeviceFailed;
  return TakeSearch(job, names);
}

void PairIdentified(UpgradeJob& job, UpgradeUnit& u, std::optional<uint16_t> answeredType) {
  if (!answeredType) {
    Refuse(u, PlanStep::kNotFound, kExitDeviceFailed, kMsgAccessTargetError,
           NoIdentityText(u.record.device));
    return;
  }
  u.typeMode = *answeredType;
  if (job.file) {
    PairWithFile(job, u);
  } else {
    PairByWalk(job, job.catalogueWritten, u);
  }
  if (!u.refused) MarkIfCurrent(job, u);
}

}  // namespace qv::cli
