// The device operations and the upgrade loop against the device emulator on the virtual
// wire, with the manual clock: what a technician's run does, end to end, in no test time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/wire_station.h"
#include "tests/image/image_builders.h"
#include "tests/protocol/wire_rig.h"
#include "tests/workflow/upgrade_on_road.h"
#include "workflow/target_device.h"

namespace qv::test {
namespace {

// Runs upgrades against an emulated device and judges them by what the device holds afterwards as
// well as by the outcome reported. NewerImage makes the firmware, Upgrade sends it to one device
// with chosen faults, and the findings are copied into an UpgradeRun because the rig and the
// emulator end with that call. Faults go into the configuration before the device is added to the
// station.
DeviceConfig Device(const MacAddress& mac, TypeAnswer types = TypeAnswer::kType0000) {
  DeviceConfig c;
  c.mac = mac;
  c.identity = MakeRecord();
  c.types = types;
  return c;
}

TEST(EmulatorWorkflowTest, ListDevicesNamesAndSortsWhatAnswersUnderEitherType) {
  struct Case {
    TypeAnswer types;
    uint16_t modeAfter;
  } cases[] = {{TypeAnswer::kType0000, 0}, {TypeAnswer::kType8888, 1}, {TypeAnswer::kBoth, 0}};
  for (const Case& c : cases) {
    WireRig rig;
    EmulatorStation station(rig.wire);
    for (const MacAddress& mac : {kMacA, kMacB, kMacC}) station.Add(Device(mac, c.types));
    TargetDevice dev(rig.port, rig.clock);
    std::vector<std::string> names;
    LanSettings lan;
    // Under kBoth the devices answer both types, and the count must still be three, with the mode
    // left at 0.
    ASSERT_EQ(dev.ListDevices(names, lan), 3);
    // Sorted as text, not in the order added: kMacA is ZK000010, added first and listed last.
    EXPECT_EQ(names, (std::vector<std::string>{"02123456789A", "ZK000002", "ZK000010"}));
    EXPECT_EQ(dev.TypeMode(), c.modeAfter);
    EXPECT_EQ(lan.typeMode, c.modeAfter);
  }
}

struct UpgradeRun {
  UpgradeOutcome outcome;
  uint16_t result;
  std::vector<uint8_t> flash;
  IdentityRecord identityAfter;
};

// Writes `image` into a file and upgrades the device at kMacA with it.
UpgradeRun Upgrade(const std::vector<uint8_t>& image, const DeviceFaults& faults) {
  WireRig rig;
  EmulatorStation station(rig.wire);
  DeviceConfig config = Device(kMacA);
  config.faults = faults;
  EmulatedDevice& emu = station.Add(config);
  TempDir dir;
  std::string path = dir.Write("up.bin", image);
  NullDisplay progress;
  const UpgradeRecord record = UpgradeOnRoad(rig, kMacA, path, progress);
  UpgradeRun run;
  run.outcome = record.outcome;
  run.result = record.result;
  TargetDevice dev(rig.port, rig.clock);
  // Read straight from the emulator's flash, past the protocol. The address is the header's code
  // segment times 16: 0x1000 * 16 = 0x10000.
  run.flash = emu.flash().Read(0x1000 * 16, image.size());
  IdentityRecord after;
  // Must succeed after failed runs too, so even a device silent from writing on has to answer this
  // read. EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(dev.GetDeviceIdentity(kMacA, after), 0);
  run.identityAfter = after;
  return run;
}

std::vector<uint8_t> NewerImage(size_t size) {
  std::vector<uint8_t> image = MakeUpgradeImage(size, 0x1000);
  IdentityRecord rec = MakeRecord({{kVersion, {0x03, 0x00}}});
  rec.SetU16(kCodeSegment, 0x1000);
  PutHeader(image, 0, rec);
  return image;
}

TEST(EmulatorWorkflowTest, UpgradeLeavesTheImageInFlashAndTheNewVersionInTheIdentity) {
  // 65,636 bytes from 0x10000 end at 0x20064, so the write has to carry on past a 64 KiB boundary.
  std::vector<uint8_t> image = NewerImage(64 * 1024 + 100);
  UpgradeRun run = Upgrade(image, {});
  EXPECT_EQ(run.outcome, UpgradeOutcome::kDone);
  EXPECT_EQ(run.flash, image);
  EXPECT_EQ(TargetDevice::FormatHex(run.identityAfter.Bytes(kVersion), 2), "0300");
}

TEST(EmulatorWorkflowTest, LossInBothDirectionsSlowsTheUpgradeButTheFlashStillMatches) {
  std::vector<uint8_t> image = NewerImage(16 * 1024);
  // With 5% lost each way, about one exchange in ten loses its request or its reply (1 - 0.95 *
  // 0.95 = 0.0975).
  for (uint64_t seed : {1u, 2u, 3u}) {
    DeviceFaults faults;
    faults.lossIn = 0.05;
    faults.lossOut = 0.05;
    faults.seed = seed;
    UpgradeRun run = Upgrade(image, faults);
    EXPECT_EQ(run.outcome, UpgradeOutcome::kDone) << "seed " << seed;
    EXPECT_EQ(run.flash, image) << "seed " << seed;
  }
}

TEST(EmulatorWorkflowTest, RefusalsAndSilenceEndInFailure) {
  std::vector<uint8_t> image = NewerImage(4096);
  struct Case {
    const char* name;
    DeviceFaults faults;
    uint16_t result;
  };
  DeviceFaults refusedBlock;
  refusedBlock.refuseWrite = BlockRefusal{3, 0x0005};
  DeviceFaults refusedReset;
  refusedReset.refuseReset = 0x0009;
  DeviceFaults silentWrite;
  silentWrite.silentPhases = PhasesFrom(Phase::kWrite);
  for (const Case& c :
       {Case{"refused block", refusedBlock, 5}, Case{"refused reset", refusedReset, 7},
        Case{"silent from writing on", silentWrite, 4}}) {
    UpgradeRun run = Upgrade(image, c.faults);
    EXPECT_EQ(run.outcome, UpgradeOutcome::kFailed) << c.name;
    // The reset is refused with 9 but the run's result is 7: `result` need not be the device's own
    // code.
    EXPECT_EQ(run.result, c.result) << c.name;
  }
}

}  // namespace
}  // namespace qv::test
