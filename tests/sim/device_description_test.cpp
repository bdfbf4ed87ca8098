/*
 * Checks the parser that turns one comma-separated text into a DeviceConfig, and the help text
 * that goes with it. Accepted texts stand in a table beside a predicate on the parsed config,
 * refused ones in a second table beside a piece of the message they must give. The image cases
 * write real files to a scratch directory and show that an item after the image overrides what the
 * image gave.
 */
#include "sim/device_description.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/image/image_builders.h"

namespace qv {
namespace {

constexpr MacAddress kMac = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x01};

// The identity rows pin down byte order. Version digits are stored as written, so "0130" becomes
// the bytes 01 30 and U16, which reads the low byte first, gives 0x3001. A segment is a number, so
// "FFE0" reads back as 0xFFE0.
TEST(DeviceDescription, KeysSetTheirFields) {
  struct Case {
    // What follows the MAC in the text; empty means that the MAC stands alone and the defaults
    // must show.
    std::string items;
    std::function<bool(const DeviceConfig&)> holds;
  } cases[] = {
      {"",
       [](const DeviceConfig& c) { return c.types == TypeAnswer::kBoth && c.faults.seed == 7; }},
      {"type=8888", [](const DeviceConfig& c) { return c.types == TypeAnswer::kType8888; }},
      {"type=0000", [](const DeviceConfig& c) { return c.types == TypeAnswer::kType0000; }},
      {"version=0130", [](const DeviceConfig& c) { return c.identity.U16(kVersion) == 0x3001; }},
      {"segment=FFE0",
       [](const DeviceConfig& c) { return c.identity.U16(kCodeSegment) == 0xFFE0; }},
      {"board=0A0B0C0D0E0F",
       [](const DeviceConfig& c) {
         // The six board bytes fill places 4 to 9 in the order written; checking both ends catches
         // a shift or a reversal.
         return c.identity.bytes[4] == 0x0A && c.identity.bytes[9] == 0x0F;
       }},
      {"text=ABC",
       [](const DeviceConfig& c) {
         // "ABC" takes places 24 to 26, so place 27 must be zero and not a leftover character.
         return c.identity.bytes[24] == 'A' && c.identity.bytes[27] == 0;
       }},
      {"latency=5,erase=300",
       [](const DeviceConfig& c) {
         return c.faults.latencyMs == 5 && c.faults.eraseDelayMs == 300;
       }},
      {"loss=5%",
       [](const DeviceConfig& c) { return c.faults.lossIn == 0.05 && c.faults.lossOut == 0.05; }},
      {"loss-in=0.1,loss-out=0.2",
       [](const DeviceConfig& c) { return c.faults.lossIn == 0.1 && c.faults.lossOut == 0.2; }},
      {"seed=99", [](const DeviceConfig& c) { return c.faults.seed == 99; }},
      {"refuse-start=0x33,refuse-reset=9",
       [](const DeviceConfig& c) {
         // Statuses are read in hex with 0x or in decimal without it.
         return *c.faults.refuseStart == 0x33 && *c.faults.refuseReset == 9;
       }},
      {"refuse-write=3:0x5,refuse-verify=0:7",
       [](const DeviceConfig& c) {
         // The form is block:status, and block 0 is a valid choice.
         return c.faults.refuseWrite->block == 3 && c.faults.refuseWrite->status == 5 &&
                c.faults.refuseVerify->block == 0 && c.faults.refuseVerify->status == 7;
       }},
      {"silent=verify",
       [](const DeviceConfig& c) {
         // "silent" covers the named phase and those after it, so verify brings reset along.
         return c.faults.silentPhases == (PhaseBit(Phase::kVerify) | PhaseBit(Phase::kReset));
       }},
      {"mute=start,mute=verify",
       [](const DeviceConfig& c) {
         // "mute" covers just the named phase, and a repeated key adds to the set instead of
         // replacing it.
         return c.faults.silentPhases == (PhaseBit(Phase::kStart) | PhaseBit(Phase::kVerify));
       }},
      {"wrong=write:segment:1:2,wrong=reset:length:2",
       [](const DeviceConfig& c) {
         const auto& w = c.faults.corruptions;
         // Repeated items are kept in text order. The size is tested first, so the indexing after
         // it stays in range. A missing count becomes -1, which means no limit.
         return w.size() == 2 && w[0].phase == Phase::kWrite &&
                w[0].field == ReplyField::kSegment && w[0].mask == 1 && w[0].count == 2 &&
                w[1].phase == Phase::kReset && w[1].field == ReplyField::kLength &&
                w[1].count == -1;
       }},
      {"twice", [](const DeviceConfig& c) { return c.faults.ackTwice; }},
      {"boot=4", [](const DeviceConfig& c) { return c.faults.bootMs == 4000; }},
      {"powercut=write:10:5",
       [](const DeviceConfig& c) {
         const auto& p = c.faults.powerCut;
         // The last number is in seconds and is stored in milliseconds: 5 becomes 5000.
         return p && p->phase == Phase::kWrite && p->block == 10 && p->offMs == 5000;
       }},
      {"powercut=reset:0:2",
       [](const DeviceConfig& c) {
         return c.faults.powerCut->phase == Phase::kReset && c.faults.powerCut->offMs == 2000;
       }},
  };
  for (const Case& c : cases) {
    DeviceConfig config;
    std::string error;
    // The comma is added only when items follow, so the empty row parses a bare "mac=" item.
    std::string text = "mac=0a:4d:71:00:00:01" + (c.items.empty() ? "" : "," + c.items);
    // The 7 is the seed used when the text names none; the empty row expects it back and "seed=99"
    // replaces it.
    ASSERT_TRUE(ParseDeviceDescription(text, 7, config, error)) << c.items << ": " << error;
    EXPECT_EQ(config.mac, kMac);
    EXPECT_TRUE(c.holds(config)) << c.items;
  }
}

// Several rows sit just past a limit: 0x10000 is one more than 16 bits hold, and 3601 is one
// second over an hour. Others have a part missing, such as a block without its status.
TEST(DeviceDescription, BadItemsAreRefusedWithTheirReason) {
  struct Case {
    std::string text;
    // Only a part of the message, so the wording around it may change freely.
    std::string reason;
  } cases[] = {
      {"type=both", "mac="},
      {"mac=0a:4d:71:00:00", "bad value"},
      {"mac=0a:4d:71:00:00:01,colour=red", "unknown device key 'colour'"},
      {"mac=0a:4d:71:00:00:01,type=1234", "bad value"},
      {"mac=0a:4d:71:00:00:01,latency=-1", "bad value"},
      {"mac=0a:4d:71:00:00:01,loss=1.5", "bad value"},
      {"mac=0a:4d:71:00:00:01,refuse-start=0x10000", "bad value"},
      {"mac=0a:4d:71:00:00:01,refuse-write=3", "bad value"},
      {"mac=0a:4d:71:00:00:01,silent=flash", "bad value"},
      {"mac=0a:4d:71:00:00:01,wrong=write:crc:1", "bad value"},
      {"mac=0a:4d:71:00:00:01,wrong=write:seq:0", "bad value"},
      {"mac=0a:4d:71:00:00:01,version=013", "bad value"},
      {"mac=0a:4d:71:00:00:01,text=thirteen-char", "bad value"},
      {"mac=0a:4d:71:00:00:01,twice=1", "bad value"},
      {"mac=0a:4d:71:00:00:01,boot=-1", "bad value"},
      {"mac=0a:4d:71:00:00:01,boot=3601", "bad value"},
      {"mac=0a:4d:71:00:00:01,powercut=write:3", "bad value"},
      {"mac=0a:4d:71:00:00:01,powercut=flash:0:1", "bad value"},
      {"mac=0a:4d:71:00:00:01,powercut=start:2:1", "bad value"},
      {"mac=0a:4d:71:00:00:01,image=/nonexistent/a.bin", "/nonexistent/a.bin"},
  };
  for (const Case& c : cases) {
    DeviceConfig config;
    std::string error;
    EXPECT_FALSE(ParseDeviceDescription(c.text, 1, config, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(DeviceDescription, ImageGivesTheIdentityAndLaterItemsOverrideIt) {
  test::TempDir dir;
  IdentityRecord rec = test::MakeRecord({{kVersion, {0x02, 0x05}}});
  std::string path = dir.Write("a.bin", test::MakeImage(rec, 3000, 1500));
  // Filler bytes alone: the file can be read but holds no header to take an identity from.
  std::string plain = dir.Write("plain.bin", test::Bytes(3000, test::kFiller));

  DeviceConfig config;
  std::string error;
  ASSERT_TRUE(ParseDeviceDescription("mac=0a:4d:71:00:00:01,image=" + path, 1, config, error))
      << error;
  EXPECT_EQ(config.identity, rec);
  ASSERT_TRUE(ParseDeviceDescription("mac=0a:4d:71:00:00:01,image=" + path + ",version=0001", 1,
                                     config, error));
  // The text 0001 is stored as 00 01 and read low byte first as 0x0100, in place of the image's 02
  // 05.
  EXPECT_EQ(config.identity.U16(kVersion), 0x0100);
  // Overriding the version must leave the image's other fields as they were.
  EXPECT_EQ(config.identity.U16(kBoardCode), rec.U16(kBoardCode));
  EXPECT_FALSE(ParseDeviceDescription("mac=0a:4d:71:00:00:01,image=" + plain, 1, config, error));
  EXPECT_NE(error.find("no image header"), std::string::npos);
}

TEST(DeviceDescription, HelpNamesEveryKey) {
  std::string help = DeviceDescriptionHelp();
  // This list is kept by hand, so a new key needs an entry here too. "twice" has no equals sign
  // because it takes no value.
  for (const char* key :
       {"mac=",      "image=", "identity=",     "version=",      "segment=",       "board=",
        "text=",     "type=",  "latency=",      "erase=",        "loss=",          "loss-in=",
        "loss-out=", "seed=",  "refuse-start=", "refuse-write=", "refuse-verify=", "refuse-reset=",
        "silent=",   "mute=",  "wrong=",        "twice",         "boot=",          "powercut="}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace qv
