/*
 * Lists the devices of a segment, pairs each with an image and upgrades the chosen rows side by
 * side. FindSegment builds the rows, ChooseRowImage can give a row another image, and RunSegment
 * hands the checked ones to RunUpgrades and copies the results back as its hooks fire. The rows
 * hold all the state between these steps, and SegmentHistoryEntry reads a finished row. A device
 * whose identity could not be read keeps its row but is not upgraded.
 */
#include "workflow/segment_upgrade.h"

#include "image/compatibility.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"

namespace qv {
namespace {

// -1, 0 or 1 as `a` is before, equal to or after `b`, ignoring case.
int CompareVersions(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared characters are equal here, so the shorter text comes first: "V1.2" is before
  // "v1.2b".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void PairRow(TargetDevice& target, SegmentRow& row, const std::string& dir, bool catalogueWritten) {
  // Stands for every way out that finds no image, the early return below included.
  row.imageVersion = kMsgNoImage;
  if (target.GetDeviceIdentity(row.mac, row.deviceRec) != 0) return;
  row.identityRead = true;
  row.currentVersion = VersionText(row.deviceRec);
  const CatalogueWalk walk = WalkCatalogue(target, row.deviceRec, dir, catalogueWritten);
  // Any other result leaves imagePath empty, which is what makes Checkable false for the row.
  if (walk.result == PairingResult::kMatch) SetRowImage(row, walk.imagePath, walk.image);
}

double SteadySeconds() { return static_cast<double>(Clock::Current().MicroCount()) / 1e6; }

}  // namespace

bool Checkable(const SegmentRow& row) { return row.identityRead && !row.imagePath.empty(); }

void SetRowImage(SegmentRow& row, const std::string& image, const IdentityRecord& rec) {
  row.imagePath = image;
  row.imageRec = rec;
  row.imageVersion = VersionText(rec);
  // Needs currentVersion to be set already. An equal version is neither older nor checked, so by
  // default only a newer image gets its row upgraded.
  const int order = CompareVersions(row.imageVersion, row.currentVersion);
  row.older = order < 0;
  row.checked = order > 0;
}

int FindSegment(TargetDevice& target, SegmentSettings& segment, std::vector<SegmentRow>& rows,
                const std::string& dir, bool catalogueWritten) {
  std::vector<std::string> names;
  const int found = target.ListDevices(names, segment);
  // Returns before the clear, so a failed search leaves the caller's former rows in place.
  if (found < 0) return -1;
  rows.clear();
  for (const std::string& name : names) {
    SegmentRow row;
    row.device = name;
    row.mac = TargetDevice::DeviceNameToMac(name);
    row.settings = segment.ForSession();
    PairRow(target, row, dir, catalogueWritten);
    rows.push_back(std::move(row));
  }
  return found;
}

PairingResult ChooseRowImage(SegmentRow& row, const std::string& path) {
  // Each failing test returns before SetRowImage, so a rejected image leaves the row's former
  // image and check mark as they were.
  if (!row.identityRead) return PairingResult::kAccessTargetError;
  IdentityRecord rec;
  if (TargetDevice::GetImageIdentity(path, rec) != 0) return PairingResult::kImageUnreadable;
  if (CheckCompatibility(rec, row.deviceRec) != 0) return PairingResult::kMismatch;
  SetRowImage(row, path, rec);
  return PairingResult::kMatch;
}

void RunSegment(PacketPort& port, std::vector<SegmentRow>& rows,
                const std::vector<ProgressDisplay*>& displays, const SegmentHooks& hooks) {
  // Maps a member's index to its row's: with rows 0 and 2 checked it holds {0, 2}, and the hooks'
  // k = 1 means row 2.
  std::vector<size_t> going;
  std::vector<FleetMember> members;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].checked || !Checkable(rows[i])) continue;
    going.push_back(i);
    FleetMember m;
    m.mac = rows[i].mac;
    m.path = rows[i].imagePath;
    m.settings = rows[i].settings;
    // `displays` runs parallel to all rows, not just the checked ones; at() throws if it is too
    // short.
    m.display = displays.at(i);
    m.readBack = true;
    members.push_back(std::move(m));
  }
  if (going.empty()) return;
  // The hooks below hold references to this, `going`, `members` and `rows`, so a caller's hook
  // must not add or remove rows during the run.
  std::vector<double> began(going.size(), 0);
  FleetHooks fleet;
  fleet.onStart = [&](size_t k) {
    SegmentRow& row = rows[going[k]];
    row.ran = true;
    row.started = std::chrono::system_clock::now();
    row.versionAfter.reset();
    DescribeImage(row.imagePath, row.imageFacts);
    // Taken after the image's facts are gathered, so that work does not count towards the row's
    // seconds.
    began[k] = SteadySeconds();
    if (hooks.onStart) hooks.onStart(going[k]);
  };
  fleet.onEnd = [&](size_t k) {
    SegmentRow& row = rows[going[k]];
    row.outcome = members[k].outcome;
    row.result = members[k].result;
    // Cleared for every other outcome, so no refusal from a former run remains.
    row.refusal = row.outcome == UpgradeOutcome::kLocked ? members[k].hold.refusal() : "";
    row.seconds = SteadySeconds() - began[k];
    if (hooks.onEnd) hooks.onEnd(going[k]);
  };
  fleet.eachPass = hooks.eachPass;
  fleet.noSleepLock = hooks.noSleepLock;
  fleet.maxWaitMs = hooks.maxWaitMs;
  // The read-backs run on the road too, side by side, each under the device's lock.
  fleet.onReadBack = [&](size_t k) {
    // With no identity read, versionAfter stays empty as onStart left it, and the history entry
    // says not confirmed.
    if (members[k].identityAfter)
      rows[going[k]].versionAfter = VersionText(*members[k].identityAfter);
    if (hooks.onReadBack) hooks.onReadBack(going[k]);
  };
  RunUpgrades(port, members, 0, fleet);
}

HistoryEntry SegmentHistoryEntry(const SegmentRow& row) {
  HistoryEntry e = row.imageFacts;
  e.time = IsoTimeText(row.started);
  e.device = row.device;
  e.mac = FormatMac(row.mac);
  e.versionBefore = row.currentVersion;
  // Covers a row whose facts hold no path, such as one that did not run.
  if (e.imagePath.empty()) e.imagePath = row.imagePath;
  e.imageVersion = row.imageVersion;
  e.outcome = OutcomeName(row.outcome);
  e.result = row.result;
  if (const char* message = OutcomeMessage(row.outcome)) e.message = message;
  e.versionAfter = row.versionAfter;
  // Needs both a version read back and the exact same text; unlike CompareVersions, this heeds
  // case.
  e.confirmed = row.versionAfter && *row.versionAfter == row.imageVersion;
  e.seconds = row.seconds;
  return e;
}

}  // namespace qv
