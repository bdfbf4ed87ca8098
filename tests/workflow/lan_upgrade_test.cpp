// The whole LAN at once, on the virtual wire with emulated devices and the manual clock:
// the rows a search gives (checked when a newer image was found, an older one unchecked and
// marked, a device without an image not checkable), an image picked by hand, and a run in
// which one device refuses a block beside another that is done and read back.
#include "workflow/lan_upgrade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image/image_catalog.h"
#include "platform/device_lock.h"
#include "platform/user_cache.h"
#include "sim/wire_station.h"
#include "tests/image/image_builders.h"
#include "tests/protocol/wire_rig.h"
#include "tests/workflow/pairing_images.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"

namespace qv::test {
namespace {

constexpr MacAddress kMacD = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x20};
const Bytes kBoard1 = {1, 1, 1, 1, 1, 1}, kBoard2 = {2, 2, 2, 2, 2, 2};
const Bytes kBoard3 = {3, 3, 3, 3, 3, 3}, kBoard4 = {4, 4, 4, 4, 4, 4};

class LanTest : public ::testing::Test {
 protected:
  LanTest() : station_(rig_.wire) {
    // A: newer image; B: older image; C: none; D: newer image, refuses its second block.
    a_ = &Add(kMacA, {0x01, 0x05}, kBoard1);
    Add(kMacB, {0x03, 0x00}, kBoard2);
    Add(kMacC, {0x01, 0x05}, kBoard3);
    DeviceFaults refusing;
    refusing.refuseWrite = BlockRefusal{1, 0x5};
    Add(kMacD, {0x01, 0x05}, kBoard4, refusing);
    dir_.Write("a.bin", ImageFor({0x02, 0x01}, kBoard1, 2048));
    dir_.Write("b.bin", ImageFor({0x02, 0x00}, kBoard2));
    dir_.Write("d.bin", ImageFor({0x02, 0x01}, kBoard4, 2048));
    EXPECT_TRUE(WriteCatalogue(dir_.path()));
  }

  EmulatedDevice& Add(const MacAddress& mac, const Bytes& version, const Bytes& board,
                      const DeviceFaults& faults = {}) {
    DeviceConfig c;
    c.mac = mac;
    c.identity = DeviceRecord(version, board);
    c.types = TypeAnswer::kType0000;
    c.faults = faults;
    return station_.Add(c);
  }

  std::vector<LanRow> Find() {
    TargetDevice target(rig_.port, rig_.clock);
    LanSettings lan;
    std::vector<LanRow> rows;
    EXPECT_EQ(FindLan(target, lan, rows, dir_.path()), 4);
    EXPECT_EQ(lan.typeMode, 0);
    return rows;
  }

  // The checked rows' run, as the window runs it: all at once, each read back.
  void Run(std::vector<LanRow>& rows, const std::vector<ProgressDisplay*>& displays,
           FleetHooks hooks = {}) {
    std::vector<size_t> going;
    std::vector<FleetMember> members = LanMembers(rows, displays, going);
    RunUpgrades(rig_.port, rig_.clock, members, 0,
                LanRowHooks(rows, going, members, std::move(hooks)));
  }

  static LanRow& Row(std::vector<LanRow>& rows, const MacAddress& mac) {
    for (LanRow& r : rows) {
      if (r.record.mac == mac) return r;
    }
    ADD_FAILURE() << "no row for " << FormatMac(mac);
    return rows.front();
  }

  WireRig rig_;
  EmulatorStation station_;
  TempDir dir_;
  EmulatedDevice* a_ = nullptr;
};

TEST_F(LanTest, RowsAreCheckedWhenANewerImageWasFound) {
  std::vector<LanRow> rows = Find();
  const struct {
    MacAddress mac;
    const char* current;
    const char* image;
    const char* imageVersion;
    bool checkable, checked;
    PlanStep plan;
  } cases[] = {
      {kMacA, "0105", "a.bin", "0201", true, true, PlanStep::kWrite},
      {kMacB, "0300", "b.bin", "0200", true, false, PlanStep::kOlder},
      {kMacC, "0105", "", "", false, false, PlanStep::kNotSuited},
      {kMacD, "0105", "d.bin", "0201", true, true, PlanStep::kWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatMac(c.mac));
    const LanRow& r = Row(rows, c.mac);
    EXPECT_EQ(r.record.device, TargetDevice::MacToDeviceName(c.mac));
    EXPECT_EQ(CurrentVersion(r), c.current);
    EXPECT_EQ(r.record.imagePath, c.image[0] ? dir_.File(c.image) : "");
    EXPECT_EQ(r.record.imageVersion, c.imageVersion);
    EXPECT_EQ(Checkable(r), c.checkable);
    EXPECT_EQ(r.checked, c.checked);
    EXPECT_EQ(RowPlan(r), c.plan);
  }
  // Sorted as the device list sorts its names.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LT(rows[i - 1].record.device, rows[i].record.device);
  }
}

TEST_F(LanTest, AnImagePickedByHandMustSuitTheDevice) {
  std::vector<LanRow> rows = Find();
  LanRow& b = Row(rows, kMacB);
  EXPECT_EQ(ChooseRowImage(b, dir_.File("a.bin")), PairingResult::kMismatch);
  EXPECT_EQ(b.record.imagePath, dir_.File("b.bin")) << "a refused pick changes nothing";
  EXPECT_EQ(ChooseRowImage(b, dir_.WriteText("plain.bin", "no header")),
            PairingResult::kImageUnreadable);
  EXPECT_EQ(ChooseRowImage(b, dir_.Write("b4.bin", ImageFor({0x04, 0x00}, kBoard2))),
            PairingResult::kMatch);
  EXPECT_EQ(b.record.imageVersion, "0400");
  EXPECT_TRUE(b.checked);
  EXPECT_EQ(RowPlan(b), PlanStep::kWrite);
  // The same version as the device's: nothing to do, so not checked, but not older either.
  EXPECT_EQ(ChooseRowImage(b, dir_.Write("b3.bin", ImageFor({0x03, 0x00}, kBoard2))),
            PairingResult::kMatch);
  EXPECT_FALSE(b.checked);
  EXPECT_EQ(RowPlan(b), PlanStep::kCurrent);
}

// The segment window's marks and checks are the plan's, as the command line's run decides:
// an image older by the device list's rule (versions with letters are not compared) is
// marked and left unchecked, the image's own version is current, and a device the PC's
// record left half-written is written whatever it claims, unless the image is older.
TEST(LanRowTest, TheMarksAreThePlans) {
  const struct {
    uint8_t device[2], image[2];
    bool halfWrittenBefore;
    PlanStep plan;
  } cases[] = {
      {{0x01, 0x05}, {0x02, 0x01}, false, PlanStep::kWrite},
      {{0x02, 0x01}, {0x01, 0x05}, false, PlanStep::kOlder},
      {{0x0A, 0x01}, {0x01, 0x05}, false, PlanStep::kWrite},
      {{0x01, 0x05}, {0x0A, 0x01}, false, PlanStep::kWrite},
      {{0x01, 0x05}, {0x01, 0x05}, false, PlanStep::kCurrent},
      {{0x0a, 0x01}, {0x0A, 0x01}, false, PlanStep::kCurrent},
      {{0x10, 0x00}, {0x09, 0x99}, false, PlanStep::kOlder},
      {{0x99, 0x99}, {0x00, 0x00}, false, PlanStep::kOlder},
      {{0x01, 0x05}, {0x01, 0x05}, true, PlanStep::kWrite},
      {{0x02, 0x01}, {0x01, 0x05}, true, PlanStep::kOlder},
  };
  for (const auto& c : cases) {
    LanRow row;
    IdentityRecord device;
    device.bytes[kVersion.offset] = c.device[0];
    device.bytes[kVersion.offset + 1] = c.device[1];
    row.record.identityBefore = device;
    row.record.versionBefore = VersionText(device);
    row.record.halfWrittenBefore = c.halfWrittenBefore;
    IdentityRecord image;
    image.bytes[kVersion.offset] = c.image[0];
    image.bytes[kVersion.offset + 1] = c.image[1];
    SetRowImage(row, "image.bin", image);
    const UpgradeRecord& r = row.record;
    SCOPED_TRACE(r.versionBefore + " <- " + r.imageVersion +
                 (c.halfWrittenBefore ? " half-written" : ""));
    EXPECT_EQ(RowPlan(row), DecideUpgrade({r.versionBefore, r.imageVersion, c.halfWrittenBefore}));
    EXPECT_EQ(RowPlan(row), c.plan);
    EXPECT_EQ(row.checked, c.plan == PlanStep::kWrite);
  }
}

// The facts a next run starts from: what the last one read back, and half-written as it
// left the device.
TEST(LanRowTest, ARunsEndIsTheNextRunsStart) {
  const struct {
    const char* name;
    UpgradeOutcome outcome;
    bool stoppedHalfWritten, halfWrittenBefore, readBack;
    const char* version;
    bool halfWritten;
  } cases[] = {
      {"done, read back", UpgradeOutcome::kDone, false, true, true, "0201", false},
      {"done, not read back", UpgradeOutcome::kDone, false, false, false, "0105", false},
      {"failed half-way", UpgradeOutcome::kFailed, true, false, false, "0105", true},
      {"locked, half-written before", UpgradeOutcome::kLocked, false, true, false, "0105", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LanRow row;
    row.record.device = "ZK000010";
    row.record.versionBefore = "0105";
    row.record.imageVersion = "0201";
    row.record.halfWrittenBefore = c.halfWrittenBefore;
    row.record.outcome = c.outcome;
    row.record.stop.halfWritten = c.stoppedHalfWritten;
    if (c.readBack) row.record.versionAfter = "0201";
    EXPECT_EQ(RowFacts(row).versionBefore, "0105") << "not run yet: the record's own";
    row.ran = true;
    const UpgradeRecord next = RowFacts(row);
    EXPECT_EQ(next.versionBefore, c.version);
    EXPECT_EQ(CurrentVersion(row), c.version);
    EXPECT_EQ(next.halfWrittenBefore, c.halfWritten);
    EXPECT_EQ(next.device, "ZK000010");
    EXPECT_EQ(next.imageVersion, "0201");
    EXPECT_FALSE(next.versionAfter);
  }
}

TEST_F(LanTest, ARefusalBesideADoneDeviceStopsNeither) {
  std::vector<LanRow> rows = Find();
  std::vector<NullDisplay> nulls(rows.size());
  std::vector<ProgressDisplay*> displays;
  for (NullDisplay& d : nulls) displays.push_back(&d);
  std::vector<std::string> events;
  FleetHooks hooks;
  hooks.onStart = [&](size_t i) { events.push_back("start " + rows[i].record.device); };
  hooks.onEnd = [&](size_t i) { events.push_back("end " + rows[i].record.device); };
  Run(rows, displays, std::move(hooks));

  const LanRow& a = Row(rows, kMacA);
  EXPECT_TRUE(a.ran);
  EXPECT_EQ(a.record.outcome, UpgradeOutcome::kDone);
  EXPECT_EQ(a.record.versionAfter, "0201") << "read back after the reset";
  EXPECT_EQ(CurrentVersion(a), "0201") << "the row says what the device runs now";
  EXPECT_EQ(a_->flash().Read(0x1000 * 16, 2048), ImageFor({0x02, 0x01}, kBoard1, 2048));
  const LanRow& d = Row(rows, kMacD);
  EXPECT_TRUE(d.ran);
  EXPECT_EQ(d.record.outcome, UpgradeOutcome::kFailed);
  EXPECT_NE(d.record.result, 0);
  EXPECT_FALSE(d.record.versionAfter) << "nothing read back after a failure";
  EXPECT_EQ(CurrentVersion(d), "0105");
  EXPECT_FALSE(Row(rows, kMacB).ran) << "unchecked";
  EXPECT_FALSE(Row(rows, kMacC).ran) << "no image";
  EXPECT_EQ(events.size(), 4u);

  const HistoryEntry done = HistoryEntryOf(a.record, RecordLine::kFinal);
  EXPECT_EQ(done.record.device, a.record.device);
  EXPECT_EQ(done.record.mac, kMacA);
  EXPECT_EQ(done.record.versionBefore, "0105");
  // The system's own spelling.
  EXPECT_EQ(done.record.imagePath, CanonicalPath(dir_.File("a.bin")));
  EXPECT_EQ(done.record.imageSize, 2048u);
  EXPECT_TRUE(done.record.imageSha256);
  EXPECT_EQ(done.Outcome(), "done");
  EXPECT_EQ(done.message, kMsgUpgradeSucceeded);
  EXPECT_TRUE(Confirmed(done.record));
  const HistoryEntry failed = HistoryEntryOf(d.record, RecordLine::kFinal);
  EXPECT_EQ(failed.Outcome(), "failed");
  EXPECT_EQ(failed.record.result, d.record.result);
  EXPECT_EQ(failed.message, kMsgUpgradeFailed);
  EXPECT_FALSE(Confirmed(failed.record));
}

// A second run of the same rows starts from what the first left: A from the version it
// read back, D (refused half-way) as half-written, whatever it claims.
TEST_F(LanTest, ASecondRunStartsFromWhatTheFirstLeft) {
  std::vector<LanRow> rows = Find();
  std::vector<NullDisplay> nulls(rows.size());
  std::vector<ProgressDisplay*> displays;
  for (NullDisplay& d : nulls) displays.push_back(&d);
  Run(rows, displays);
  ASSERT_EQ(Row(rows, kMacD).record.outcome, UpgradeOutcome::kFailed);
  EXPECT_EQ(RowPlan(Row(rows, kMacA)), PlanStep::kCurrent) << "A runs the image's version now";
  EXPECT_EQ(RowPlan(Row(rows, kMacD)), PlanStep::kWrite);
  Run(rows, displays);
  const LanRow& a = Row(rows, kMacA);
  EXPECT_EQ(a.record.versionBefore, "0201");
  EXPECT_FALSE(a.record.halfWrittenBefore);
  EXPECT_EQ(a.record.outcome, UpgradeOutcome::kDone);
  const LanRow& d = Row(rows, kMacD);
  EXPECT_EQ(d.record.versionBefore, "0105");
  EXPECT_TRUE(d.record.halfWrittenBefore);
  EXPECT_EQ(d.record.device, TargetDevice::MacToDeviceName(kMacD));
  EXPECT_TRUE(d.ran);
}

// Another program writes A: its row ends at once with who holds it, nothing sent to it; D's
// row still runs.
TEST_F(LanTest, ALockedDeviceEndsItsRowWithTheRefusalAndTheOthersRun) {
  std::vector<LanRow> rows = Find();
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> other = DeviceLocks::Current().Take(DeviceLockKey(kMacA), refusal);
  ASSERT_TRUE(other);
  std::vector<NullDisplay> nulls(rows.size());
  std::vector<ProgressDisplay*> displays;
  for (NullDisplay& d : nulls) displays.push_back(&d);
  rig_.wire.ClearSentFrames();
  Run(rows, displays);
  const LanRow& a = Row(rows, kMacA);
  EXPECT_EQ(a.record.outcome, UpgradeOutcome::kLocked);
  // The other holder has not begun to write A.
  EXPECT_EQ(a.refusal, a.record.device + " is in use by another program (pid " +
                           std::to_string(::getpid()) + ")");
  for (const auto& f : rig_.wire.SentFrames()) {
    EXPECT_NE(FrameView(f.bytes.data(), f.bytes.size()).dest(), kMacA) << "a frame to A";
  }
  EXPECT_TRUE(Row(rows, kMacD).ran);
}

// A device another program holds while the segment is searched: its row is not asked for
// its identity and says who holds it; the others are paired.
TEST_F(LanTest, ADeviceHeldWhileTheSearchPairsIsAskedNothing) {
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> other = DeviceLocks::Current().Take(DeviceLockKey(kMacA), refusal);
  ASSERT_TRUE(other);
  std::vector<LanRow> rows = Find();
  const LanRow& a = Row(rows, kMacA);
  EXPECT_FALSE(IdentityRead(a));
  EXPECT_FALSE(Checkable(a));
  EXPECT_EQ(RowPlan(a), PlanStep::kLocked);
  EXPECT_EQ(a.refusal, a.record.device + " is in use by another program (pid " +
                           std::to_string(::getpid()) + ")");
  for (const auto& f : rig_.wire.SentFrames()) {
    EXPECT_NE(FrameView(f.bytes.data(), f.bytes.size()).dest(), kMacA) << "a frame to A";
  }
  EXPECT_TRUE(IdentityRead(Row(rows, kMacD)));
}

}  // namespace
}  // namespace qv::test
