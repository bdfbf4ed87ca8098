// One record of an upgrade, whatever road it takes: the window's single upgrade, the LAN
// and the command line's fleet of members each write a started line and a final line with
// one session id, and the same history fields for the same run. Emulated devices on the
// virtual wire, the manual clock.
#include "workflow/upgrade_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/wire_station.h"
#include "tests/image/image_builders.h"
#include "tests/protocol/wire_rig.h"
#include "tests/workflow/pairing_images.h"
#include "workflow/lan_upgrade.h"
#include "workflow/upgrade_fleet.h"

namespace qv::test {
namespace {

const Bytes kBoard = {1, 1, 1, 1, 1, 1};

enum class Road { kSingle, kLan, kFleet };

// The history lines one road leaves for one upgrade of a device that runs 0105 with an
// image of 0201, the device refusing its second block when `refuse`.
std::vector<nlohmann::json> LinesOf(Road road, bool refuse) {
  WireRig rig;
  EmulatorStation station(rig.wire);
  DeviceConfig c;
  c.mac = kMacA;
  c.identity = DeviceRecord({0x01, 0x05}, kBoard);
  c.types = TypeAnswer::kType0000;
  if (refuse) c.faults.refuseWrite = BlockRefusal{1, 0x5};
  station.Add(c);
  TempDir dir;
  const std::string image = dir.Write("a.bin", ImageFor({0x02, 0x01}, kBoard, 2048));
  HistoryWriter history(dir.File("history.jsonl"), "test", "1");
  NullDisplay display;
  switch (road) {
    case Road::kSingle: {
      // As the find command runs it: the record's facts from the device list, read back.
      std::vector<FleetMember> one(1);
      one[0].mac = kMacA;
      one[0].path = image;
      one[0].display = &display;
      one[0].readBack = true;
      one[0].own.device = "ZK000010";
      one[0].own.mac = kMacA;
      one[0].own.versionBefore = "0105";
      one[0].own.imageVersion = "0201";
      FleetHooks hooks;
      hooks.history = &history;
      RunUpgrades(rig.port, rig.clock, one, 0, hooks);
      break;
    }
    case Road::kLan: {
      LanRow row;
      row.record.device = "ZK000010";
      row.record.mac = kMacA;
      row.record.identityBefore = DeviceRecord({0x01, 0x05}, kBoard);
      row.record.versionBefore = "0105";
      IdentityRecord rec;
      EXPECT_EQ(TargetDevice::GetImageIdentity(image, kDefaultKeyword, rec), 0);
      SetRowImage(row, image, rec);
      std::vector<LanRow> rows{row};
      std::vector<size_t> going;
      std::vector<FleetMember> members = LanMembers(rows, {&display}, going);
      FleetHooks hooks;
      hooks.history = &history;
      RunUpgrades(rig.port, rig.clock, members, 0, hooks);
      break;
    }
    case Road::kFleet: {
      // As the command line runs it: the identity first, the facts of the record from it.
      std::vector<FleetMember> members(1);
      members[0].mac = kMacA;
      members[0].identifyFirst = true;
      members[0].readBack = true;
      FleetHooks hooks;
      hooks.onIdentified = [&](size_t) {
        members[0].path = image;
        members[0].display = &display;
      };
      hooks.history = &history;
      RunUpgrades(rig.port, rig.clock, members, 0, hooks);
      break;
    }
  }
  HistoryFile file;
  std::string error;
  EXPECT_TRUE(ReadHistory(history.Path(), file, error)) << error;
  std::vector<nlohmann::json> lines;
  for (const HistoryEntry& e : file.entries) lines.push_back(nlohmann::json::parse(HistoryLine(e)));
  return lines;
}

TEST(UpgradeRecordTest, EveryRoadWritesTheSameLinesOfOneSession) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "done");
    std::vector<std::vector<nlohmann::json>> roads;
    for (const Road road : {Road::kSingle, Road::kLan, Road::kFleet}) {
      std::vector<nlohmann::json> lines = LinesOf(road, refuse);
      ASSERT_EQ(lines.size(), 2u) << "a started line and a final one";
      EXPECT_EQ(lines[0]["outcome"], "started");
      EXPECT_FALSE(lines[0]["session"].get<std::string>().empty());
      EXPECT_EQ(lines[0]["session"], lines[1]["session"]);
      // What differs from run to run (each has a scratch folder of its own).
      for (nlohmann::json& l : lines) {
        EXPECT_EQ(l["image"]["path"].get<std::string>().back(), 'n') << "a.bin, made absolute";
        l["image"].erase("path");
        for (const char* key : {"session", "seconds", "program", "programVersion"}) {
          l.erase(key);
        }
      }
      roads.push_back(lines);
    }
    EXPECT_EQ(roads[0], roads[1]) << "single and LAN";
    EXPECT_EQ(roads[0], roads[2]) << "single and fleet";
    const nlohmann::json& end = roads[0][1];
    // The manual clock's wall time: its epoch and the second its session began in.
    EXPECT_EQ(end["started"], IsoTimeText(ManualClock::kManualEpoch + std::chrono::seconds(1)));
    EXPECT_EQ(end["device"], "ZK000010");
    EXPECT_EQ(end["versionBefore"], "0105");
    EXPECT_EQ(end["image"]["version"], "0201");
    EXPECT_EQ(end["image"]["size"], 2048);
    EXPECT_EQ(end["outcome"], refuse ? "failed" : "done");
    EXPECT_EQ(end["halfWritten"], refuse);
    EXPECT_EQ(end["phase"], refuse ? nlohmann::json("write") : nlohmann::json());
    EXPECT_EQ(end["block"], refuse ? nlohmann::json(1) : nlohmann::json());
    EXPECT_EQ(end["cause"], refuse ? nlohmann::json("refused") : nlohmann::json());
    EXPECT_EQ(end["versionAfter"], refuse ? nlohmann::json() : nlohmann::json("0201"));
    EXPECT_EQ(end["confirmed"], !refuse);
  }
}

// The one rule: a device another program holds was never touched, so nothing is written.
TEST(UpgradeRecordTest, OnlySessionsPastTheirLockAreRecorded) {
  UpgradeRecord r;
  EXPECT_FALSE(RecordWritten(r)) << "never begun";
  r.began = true;
  r.outcome = UpgradeOutcome::kLocked;
  EXPECT_FALSE(RecordWritten(r));
  for (const UpgradeOutcome o : {UpgradeOutcome::kStartFailed, UpgradeOutcome::kStartNotSent,
                                 UpgradeOutcome::kFailed, UpgradeOutcome::kDone}) {
    r.outcome = o;
    EXPECT_TRUE(RecordWritten(r)) << OutcomeName(o);
  }
}

}  // namespace
}  // namespace qv::test
