/*
 * Builds a row for each device a search finds, pairs it with an image, and turns the checked rows
 * into members of one run. FindLan fills the rows, LanMembers resets the chosen records and lends
 * them to the run, and LanRowHooks translates member numbers back to row numbers. RowFacts decides
 * what a finished run means for the next, and RowPlan bases its decision on that.
 */
#include "workflow/lan_upgrade.h"

#include "image/compatibility.h"
#include "workflow/messages.h"

namespace qv {
namespace {

void PairRow(TargetDevice& target, LanRow& row, const std::string& dir, bool catalogueWritten) {
  // A device another program holds is asked nothing; the row says who holds it.
  const UpgradeLock lock = UpgradeLock::Take(row.record.mac);
  if (!lock.held()) {
    row.refusal = lock.refusalShown();
    return;
  }
  IdentityRecord identity;
  // The row keeps neither identity nor refusal, which RowPlan reports as kNotFound.
  if (target.GetDeviceIdentity(row.record.mac, identity) != 0) return;
  // Must be set before SetRowImage, whose RowPlan call would otherwise see no identity and leave
  // the row unchecked.
  row.record.identityBefore = identity;
  row.record.versionBefore = VersionText(identity);
  const CatalogueWalk walk = WalkCatalogue(target, identity, dir, catalogueWritten);
  if (walk.result == PairingResult::kMatch) SetRowImage(row, walk.imagePath, walk.image);
}

}  // namespace

bool IdentityRead(const LanRow& row) { return row.record.identityBefore.has_value(); }

bool Checkable(const LanRow& row) { return IdentityRead(row) && !row.record.imagePath.empty(); }

UpgradeRecord RowFacts(const LanRow& row) {
  const UpgradeRecord& r = row.record;
  if (!row.ran) return r;
  // A fresh record drops the last run's outcome and stop details. If 0102 was upgraded and 0103
  // read back, the next session starts from 0103; with nothing read back it starts from 0102
  // again.
  UpgradeRecord next;
  next.device = r.device;
  next.mac = r.mac;
  next.identityBefore = r.identityAfter ? r.identityAfter : r.identityBefore;
  next.versionBefore = r.versionAfter.value_or(r.versionBefore);
  next.imagePath = r.imagePath;
  next.imageVersion = r.imageVersion;
  next.halfWrittenBefore =
      r.outcome != UpgradeOutcome::kDone && (r.stop.halfWritten || r.halfWrittenBefore);
  return next;
}

std::string CurrentVersion(const LanRow& row) { return RowFacts(row).versionBefore; }

PlanStep RowPlan(const LanRow& row) {
  if (!IdentityRead(row)) return row.refusal.empty() ? PlanStep::kNotFound : PlanStep::kLocked;
  if (row.record.imagePath.empty()) return PlanStep::kNotSuited;
  const UpgradeRecord facts = RowFacts(row);
  return DecideUpgrade({facts.versionBefore, facts.imageVersion, facts.halfWrittenBefore});
}

void SetRowImage(LanRow& row, const std::string& image, const IdentityRecord& rec) {
  row.record.imagePath = image;
  row.record.imageVersion = VersionText(rec);
  // RowPlan reads the path and version just stored, so this comes last.
  row.checked = RowPlan(row) == PlanStep::kWrite;
}

void MarkHalfWritten(std::vector<LanRow>& rows, const std::vector<HistoryEntry>& sessions) {
  for (LanRow& row : rows) {
    const std::optional<HistoryEntry> last = LastSessionOf(sessions, row.record.mac);
    row.record.halfWrittenBefore = last && last->HalfWritten();
    // A row that is not half-written keeps its check as it was, including one changed by hand.
    if (row.record.halfWrittenBefore && Checkable(row)) {
      row.checked = RowPlan(row) == PlanStep::kWrite;
    }
  }
}

int FindLan(TargetDevice& target, LanSettings& lan, std::vector<LanRow>& rows,
            const std::string& dir, bool catalogueWritten) {
  std::vector<std::string> names;
  const int found = target.ListDevices(names, lan);
  if (found < 0) return -1;
  // Cleared only after the search succeeded, so a failed one leaves the old rows in place.
  rows.clear();
  for (const std::string& name : names) {
    LanRow row;
    row.record.device = name;
    row.record.mac = TargetDevice::DeviceNameToMac(name);
    // Taken after ListDevices, which may have changed the type field in `lan`.
    row.settings = lan.ForSession(target.ImageKeyword());
    PairRow(target, row, dir, catalogueWritten);
    rows.push_back(std::move(row));
  }
  return found;
}

PairingResult ChooseRowImage(LanRow& row, const std::string& path) {
  if (!IdentityRead(row)) return PairingResult::kAccessTargetError;
  IdentityRecord rec;
  if (TargetDevice::GetImageIdentity(path, row.settings.keyword, rec) != 0)
    return PairingResult::kImageUnreadable;
  if (CheckCompatibility(rec, *row.record.identityBefore) != 0) return PairingResult::kMismatch;
  SetRowImage(row, path, rec);
  return PairingResult::kMatch;
}

std::vector<FleetMember> LanMembers(std::vector<LanRow>& rows,
                                    const std::vector<ProgressDisplay*>& displays,
                                    std::vector<size_t>& going) {
  going.clear();
  std::vector<FleetMember> members;
  for (size_t i = 0; i < rows.size(); ++i) {
    LanRow& row = rows[i];
    if (!row.checked || !Checkable(row)) continue;
    going.push_back(i);
    // RowFacts looks at `ran`, so it must run before the flag is cleared; the other way round it
    // would return the old record unchanged.
    row.record = RowFacts(row);
    row.ran = false;
    FleetMember m;
    m.mac = row.record.mac;
    m.path = row.record.imagePath;
    m.settings = row.settings;
    // Displays are indexed by row, not by member, and at() throws if there are fewer displays than
    // a checked row needs.
    m.display = displays.at(i);
    m.readBack = true;
    m.record = &row.record;
    members.push_back(std::move(m));
  }
  return members;
}

FleetHooks LanRowHooks(std::vector<LanRow>& rows, const std::vector<size_t>& going,
                       const std::vector<FleetMember>& members, FleetHooks hooks) {
  // The caller's hook is moved into `then` before the new one replaces it. With `going` {1, 4},
  // member 1 is row 4, and the caller's hook receives 4.
  hooks.onStart = [&rows, &going, then = std::move(hooks.onStart)](size_t k) {
    rows[going[k]].ran = true;
    if (then) then(going[k]);
  };
  hooks.onEnd = [&rows, &going, &members, then = std::move(hooks.onEnd)](size_t k) {
    LanRow& row = rows[going[k]];
    // Any outcome but kLocked clears a refusal left from earlier.
    row.refusal = row.record.outcome == UpgradeOutcome::kLocked ? members[k].lock.refusal() : "";
    if (then) then(going[k]);
  };
  hooks.onReadBack = [&going, then = std::move(hooks.onReadBack)](size_t k) {
    if (then) then(going[k]);
  };
  return hooks;
}

}  // namespace qv
