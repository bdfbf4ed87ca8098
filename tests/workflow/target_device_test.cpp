// The device search with its type-field fallback, device names and the identity wrappers.

#include "workflow/target_device.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"

namespace qv {
namespace {

using test::kMacA;
using test::kMacB;
using test::kMacC;
using test::TestDevice;
using test::WireRig;

// A search goes out under type 0x0000 first, and only when nobody answers does a second one go out
// under 0x8888. The names come back sorted, whatever order the devices answered in.
TEST(ListDevicesTest, SearchesUnderBothTypeFieldsAndSortsTheNames) {
  struct Case {
    const char* name;
    std::vector<std::pair<MacAddress, uint16_t>> devices;  // in the order they answer
    int expected;
    std::vector<std::string> names;
    uint16_t modeAfter;
    size_t broadcasts;
  };
  // Each search costs three broadcasts, so a row expects 3 when the first type field finds
  // something and 6 when the second had to be tried. With nobody on the wire the search ends in
  // mode 1, the last one tried, and gives 0 rather than an error.
  const Case cases[] = {
      {"three under 0x0000",
       {{kMacA, 0x0000}, {kMacB, 0x0000}, {kMacC, 0x0000}},
       3,
       {"02123456789A", "ZK000002", "ZK000010"},
       0,
       3},
      {"one under 0x8888 only", {{kMacB, 0x8888}}, 1, {"02123456789A"}, 1, 6},
      {"nobody", {}, 0, {}, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    std::vector<std::unique_ptr<TestDevice>> devices;
    uint32_t delay = 100;
    for (const auto& [mac, type] : c.devices) {
      devices.push_back(std::make_unique<TestDevice>(mac, test::MakeRecord(), type));
      // The delay grows before it is assigned: 200 ms for the first device, then 300 and 400, so
      // the answers arrive in the table's order, which differs from the sorted one.
      devices.back()->delayMs = delay += 100;
      rig.wire.Attach(devices.back().get());
    }
    TargetDevice target(rig.port, rig.clock);
    LanSettings lan;
    // The old entry must be gone afterwards, even when nobody answers and the list ends empty.
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(target.ListDevices(names, lan), c.expected);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(target.TypeMode(), c.modeAfter);
    EXPECT_EQ(lan.typeMode, c.modeAfter) << "kept for the sessions made after";
    // A session built from the LAN settings starts in the mode the search found, without searching
    // itself.
    EXPECT_EQ(TargetDevice(rig.port, rig.clock, lan.ForSession(kDefaultKeyword)).TypeMode(),
              c.modeAfter);
    EXPECT_EQ(rig.wire.SentFrames().size(), c.broadcasts);
    // The wire holds plain pointers and outlives the devices, which are destroyed first, so each
    // is detached here.
    for (auto& d : devices) rig.wire.Detach(d.get());
  }
}

TEST(ListDevicesTest, AFailedBroadcastGivesMinusOneAndNoSecondSearch) {
  WireRig rig;
  // Just one send fails. A second search would get its broadcast through and leave it among the
  // sent frames, so the empty list checked at the end shows that none was tried.
  rig.wire.FailNextSends(1);
  LanSettings lan;
  lan.typeMode = 1;
  TargetDevice target(rig.port, rig.clock, lan.ForSession(kDefaultKeyword));
  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(target.ListDevices(names, lan), -1);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  // The session began in mode 1 and is left in mode 0, that of the first search; the LAN settings
  // and the list of names change only when a search succeeds.
  EXPECT_EQ(target.TypeMode(), 0);
  EXPECT_EQ(lan.typeMode, 1) << "a failed search leaves what was known";
  EXPECT_TRUE(rig.wire.SentFrames().empty());
}

// Addresses starting 0A 4D 71 are written as "ZK" and the last three bytes in hex; others as all
// twelve digits. The last two rows miss that prefix by one byte each, in the third and in the
// first place.
TEST(DeviceNameTest, NamesAndAddressesConvertBothWays) {
  struct Case {
    MacAddress mac;
    const char* name;
  };
  const Case cases[] = {
      {{0x0A, 0x4D, 0x71, 0x1A, 0x2B, 0x3C}, "ZK1A2B3C"},
      {{0x02, 0x12, 0x34, 0x56, 0x78, 0x9A}, "02123456789A"},
      {{0x0A, 0x4D, 0x70, 0x00, 0x00, 0x01}, "0A4D70000001"},
      {{0x0B, 0x4D, 0x71, 0xFF, 0xEE, 0x01}, "0B4D71FFEE01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetDevice::MacToDeviceName(c.mac), c.name);
    EXPECT_EQ(TargetDevice::DeviceNameToMac(c.name), c.mac) << c.name;
  }
}

TEST(DeviceNameTest, NameToMacTakesAnyTextWithinItsEnd) {
  struct Case {
    std::string name;
    MacAddress mac;
  };
  // A non-digit in a byte's high place turns only that half into F, so "G9" gives 0xF9, while one
  // in the low place turns the whole byte into 0xFF, so "9G" gives 0xFF and not 0x9F. A missing
  // character acts the same way: in "ZK123" the pair "12" gives 0x12, and the lone "3" gives 0xFF.
  const Case cases[] = {
      {"02123456789a", {0x02, 0x12, 0x34, 0x56, 0x78, 0x9A}},
      {"0212345678G9", {0x02, 0x12, 0x34, 0x56, 0x78, 0xF9}},
      {"02123456789G", {0x02, 0x12, 0x34, 0x56, 0x78, 0xFF}},
      {"zk1A2B3C0000", {0xFF, 0x1A, 0x2B, 0x3C, 0x00, 0x00}},  // "ZK" is case-sensitive
      {"ZK1a2b3cXYZ", {0x0A, 0x4D, 0x71, 0x1A, 0x2B, 0x3C}},   // characters past 8 unread
      // Shorter than their form: missing characters count as non-digits.
      {"", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Z", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ZK", {0x0A, 0x4D, 0x71, 0xFF, 0xFF, 0xFF}},
      {"ZK123", {0x0A, 0x4D, 0x71, 0x12, 0xFF, 0xFF}},
      {"0212345", {0x02, 0x12, 0x34, 0xFF, 0xFF, 0xFF}},
      {"02123456789", {0x02, 0x12, 0x34, 0x56, 0x78, 0xFF}},
  };
  for (const Case& c : cases) {
    // A copy without spare room, so a read past its end is caught by the sanitizers.
    std::unique_ptr<char[]> exact(new char[c.name.size()]);
    std::copy(c.name.begin(), c.name.end(), exact.get());
    // The copy has no terminating zero, so the view's length is the only thing that marks where
    // the name ends.
    EXPECT_EQ(TargetDevice::DeviceNameToMac(std::string_view(exact.get(), c.name.size())), c.mac)
        << '"' << c.name << '"';
  }
}

// Two upper-case digits per byte, leading zeros kept; a length of 0 gives an empty text.
TEST(DeviceNameTest, FormatHex) {
  const uint8_t a[] = {0x02, 0x01}, b[] = {0xAB, 0x0C};
  EXPECT_EQ(TargetDevice::FormatHex(a, 2), "0201");
  EXPECT_EQ(TargetDevice::FormatHex(b, 2), "AB0C");
  EXPECT_EQ(TargetDevice::FormatHex(a, 0), "");
}

TEST(SortDeviceNamesTest, SortsAscendingByUnsignedBytes) {
  std::vector<std::string> none;
  // An empty list is reported as -1; a list with even one name gives 0.
  EXPECT_EQ(TargetDevice::SortDeviceNames(none), -1);
  const std::vector<std::vector<std::string>> cases = {
      {"ZK000010"},
      {"ZK000010", "02123456789A", "ZK000002"},
      {"b", "a"},
      {"E", "D", "C", "B", "A", "9", "8"},
      {"ZK1", "zk1", "ZK0", "\xC0", "0", "ZK10", "Z"},  // case and high bytes
      {"5", "3", "5", "1", "4", "2", "6", "0", "7", "9", "8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names = c, expected = c;
    // Bytes are compared as unsigned: "\xC0" counts as 192 and sorts last, where a signed char
    // would make it -64 and put it before "0".
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
      return std::lexicographical_compare(
          x.begin(), x.end(), y.begin(), y.end(),
          [](char p, char q) { return static_cast<uint8_t>(p) < static_cast<uint8_t>(q); });
    });
    EXPECT_EQ(TargetDevice::SortDeviceNames(names), 0);
    EXPECT_EQ(names, expected);
  }
}

TEST(IdentityWrapperTest, ReduceEveryFailureToOneCode) {
  WireRig rig;
  test::TempDir dir;
  const IdentityRecord rec = test::MakeRecord({{kVersion, {0x02, 0x01}}});
  TestDevice device(kMacA, rec);
  rig.wire.Attach(&device);
  TargetDevice target(rig.port, rig.clock);
  IdentityRecord out;
  EXPECT_EQ(target.GetImageIdentity(dir.Write("a.bin", test::MakeImage(rec, 900, 10)),
                                    kDefaultKeyword, out),
            0);
  EXPECT_EQ(out, rec);
  // A file that is there but holds no identity gives the same 3 as a missing file; a device that
  // does not answer gives 4.
  EXPECT_EQ(target.GetImageIdentity(dir.Write("b.bin", std::vector<uint8_t>(900, 1)),
                                    kDefaultKeyword, out),
            3);
  EXPECT_EQ(target.GetImageIdentity(dir.File("missing.bin"), kDefaultKeyword, out), 3);
  // A separate record, because `out` already equals `rec` and would pass the comparison even if
  // the device read filled in nothing.
  IdentityRecord fromDevice;
  EXPECT_EQ(target.GetDeviceIdentity(kMacA, fromDevice), 0);
  EXPECT_EQ(fromDevice, rec);
  EXPECT_EQ(target.GetDeviceIdentity(kMacB, fromDevice), 4);  // nobody answers: a minute
  rig.wire.Detach(&device);
}

// A device named directly: the identity read alternates between the two type fields, one try
// each, so a device under either is read and a silent one costs the 60 tries of one read.
TEST(IdentityWrapperTest, AnyTypeReadFindsTheDevicesTypeAndKeepsItForLaterSessions) {
  struct Case {
    const char* name;
    bool present;
    uint16_t deviceType;
    uint16_t startMode;  // the session's before the read
    int expected;
    uint16_t modeAfter;  // the session's and the LAN's when it answered
    size_t queries;
  };
  // A read that starts under the wrong type needs two queries, one under the right type needs one.
  // The second row starts at 0x8888, gets no answer, asks under 0x0000 and stays in mode 0. For
  // the absent device `modeAfter` is not checked.
  const Case cases[] = {
      {"under 0x8888 only", true, 0x8888, 0, 0, 1, 2},
      {"under 0x0000, the session at 0x8888", true, 0x0000, 1, 0, 0, 2},
      {"under the session's own type", true, 0x8888, 1, 0, 1, 1},
      {"absent", false, 0x0000, 0, 4, 0, 60},
  };
  const IdentityRecord rec = test::MakeRecord({{kVersion, {0x02, 0x01}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice device(kMacA, rec, c.deviceType);
    if (c.present) rig.wire.Attach(&device);
    TargetDevice target(rig.port, rig.clock, {c.startMode, kDefaultSendPauseMs});
    LanSettings lan;  // no search: the type field is not known
    IdentityRecord out;
    const uint32_t t0 = rig.clock.TickCount();
    EXPECT_EQ(target.GetDeviceIdentityOn(kMacA, out, lan), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(out, rec);
      EXPECT_EQ(target.TypeMode(), c.modeAfter);
      EXPECT_EQ(lan.typeMode, c.modeAfter) << "kept for the sessions made after";
    } else {
      // A read nobody answered teaches nothing about the LAN, so its mode stays unset.
      EXPECT_FALSE(lan.typeMode);
    }
    const auto queries = rig.SentOf(CMD_IDENTIFY);
    ASSERT_EQ(queries.size(), c.queries);
    for (size_t i = 0; i < queries.size(); ++i) {
      // The lowest bit flips on every odd try: from start mode 1 the queries go out in modes 1, 0,
      // 1, 0 and so on.
      const uint16_t mode = static_cast<uint16_t>(c.startMode ^ (i % 2));
      EXPECT_EQ(FrameView(queries[i].bytes.data(), queries[i].bytes.size()).type(),
                TypeForMode(mode))
          << i;
    }
    if (!c.present) {
      const uint32_t took = rig.clock.TickCount() - t0;
      // Sixty tries of about a second each, between 59,400 and 63,000 ms; a full budget for each
      // type field would take about twice that.
      EXPECT_GT(took, 60u * 990);
      EXPECT_LT(took, 60u * 1050) << "not doubled";
    }
    // The read after it, on what is now known of the LAN, asks under the one type only.
    rig.wire.ClearSentFrames();
    // This session takes its mode from what the first read stored. In the first row that is mode
    // 1, so the device under 0x8888 answers the very first query instead of the second.
    TargetDevice later(rig.port, rig.clock, lan.ForSession(kDefaultKeyword));
    if (c.present) {
      EXPECT_EQ(later.GetDeviceIdentityOn(kMacA, out, lan), 0);
      EXPECT_EQ(rig.SentOf(CMD_IDENTIFY).size(), 1u);
    }
    rig.wire.Detach(&device);
  }
}

}  // namespace
}  // namespace qv
