#include "workflow/lan_upgrade.h"

#include "image/compatibility.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"
#include "workflow/upgrade_run.h"

namespace qv {
namespace {

void PairRow(TargetDevice& target, LanRow& row, const std::string& dir, bool catalogueWritten) {
  row.imageVersion = kMsgNoImage;
  // A device another program holds is asked nothing; the row says who holds it.
  const UpgradeLock lock = UpgradeLock::Take(row.mac);
  if (!lock.held()) {
    row.refusal = lock.refusalShown();
    return;
  }
  if (target.GetDeviceIdentity(row.mac, row.deviceRec) != 0) return;
  row.identityRead = true;
  row.currentVersion = VersionText(row.deviceRec);
  const CatalogueWalk walk = WalkCatalogue(target, row.deviceRec, dir, catalogueWritten);
  if (walk.result == PairingResult::kMatch) SetRowImage(row, walk.imagePath, walk.image);
}

}  // namespace

bool Checkable(const LanRow& row) { return row.identityRead && !row.imagePath.empty(); }

void SetRowImage(LanRow& row, const std::string& image, const IdentityRecord& rec) {
  row.imagePath = image;
  row.imageRec = rec;
  row.imageVersion = VersionText(rec);
  // Older as the device list's question has it: only versions of digits compare.
  row.older = NeedsOlderVersionQuestion(row.currentVersion, row.imageVersion);
  const bool same = EqualsIgnoreAsciiCase(row.imageVersion, row.currentVersion);
  row.checked = (!row.older && !same) || row.halfWrittenBefore;
}

void MarkHalfWritten(std::vector<LanRow>& rows, const std::vector<HistoryEntry>& sessions) {
  for (LanRow& row : rows) {
    const std::optional<HistoryEntry> last = LastSessionOf(sessions, row.mac);
    row.halfWrittenBefore = last && last->HalfWritten();
    row.halfWrittenWhen = row.halfWrittenBefore ? StartedText(last->record) : "";
    if (row.halfWrittenBefore && Checkable(row)) row.checked = true;
  }
}

int FindLan(TargetDevice& target, LanSettings& lan, std::vector<LanRow>& rows,
            const std::string& dir, bool catalogueWritten) {
  std::vector<std::string> names;
  const int found = target.ListDevices(names, lan);
  if (found < 0) return -1;
  rows.clear();
  for (const std::string& name : names) {
    LanRow row;
    row.device = name;
    row.mac = TargetDevice::DeviceNameToMac(name);
    row.settings = lan.ForSession(target.ImageKeyword());
    PairRow(target, row, dir, catalogueWritten);
    rows.push_back(std::move(row));
  }
  return found;
}

PairingResult ChooseRowImage(LanRow& row, const std::string& path) {
  if (!row.identityRead) return PairingResult::kAccessTargetError;
  IdentityRecord rec;
  if (TargetDevice::GetImageIdentity(path, row.settings.keyword, rec) != 0)
    return PairingResult::kImageUnreadable;
  if (CheckCompatibility(rec, row.deviceRec) != 0) return PairingResult::kMismatch;
  SetRowImage(row, path, rec);
  return PairingResult::kMatch;
}

void RunLanUpgrade(PacketPort& port, Clock& clock, std::vector<LanRow>& rows,
                   const std::vector<ProgressDisplay*>& displays, const LanHooks& hooks) {
  std::vector<size_t> going;
  std::vector<FleetMember> members;
  for (size_t i = 0; i < rows.size(); ++i) {
    LanRow& row = rows[i];
    if (!row.checked || !Checkable(row)) continue;
    going.push_back(i);
    row.record = {};
    row.record.device = row.device;
    row.record.mac = row.mac;
    row.record.versionBefore = row.currentVersion;
    row.record.imageVersion = row.imageVersion;
    row.record.halfWrittenBefore = row.halfWrittenBefore;
    FleetMember m;
    m.mac = row.mac;
    m.path = row.imagePath;
    m.settings = row.settings;
    m.display = displays.at(i);
    m.readBack = true;
    m.record = &row.record;
    members.push_back(std::move(m));
  }
  if (going.empty()) return;
  FleetHooks fleet;
  fleet.onStart = [&](size_t k) {
    rows[going[k]].ran = true;
    if (hooks.onStart) hooks.onStart(going[k]);
  };
  fleet.onEnd = [&](size_t k) {
    LanRow& row = rows[going[k]];
    row.refusal = row.record.outcome == UpgradeOutcome::kLocked ? members[k].lock.refusal() : "";
    if (hooks.onEnd) hooks.onEnd(going[k]);
  };
  fleet.eachPass = hooks.eachPass;
  fleet.noSleepLock = hooks.noSleepLock;
  fleet.maxWaitMs = hooks.maxWaitMs;
  fleet.history = hooks.history;
  fleet.historyNotWritten = hooks.historyNotWritten;
  fleet.store = hooks.store;
  fleet.storeNotWritten = hooks.storeNotWritten;
  // The read-backs run on the road too, side by side, each under the device's lock.
  fleet.onReadBack = [&](size_t k) {
    LanRow& row = rows[going[k]];
    // What the device runs now, as read back; the record keeps what it ran before.
    if (row.record.versionAfter) {
      row.currentVersion = *row.record.versionAfter;
      row.older = NeedsOlderVersionQuestion(row.currentVersion, row.imageVersion);
    }
    if (hooks.onReadBack) hooks.onReadBack(going[k]);
  };
  RunUpgrades(port, clock, members, 0, fleet);
}

}  // namespace qv
