/*
 * Drives a simulated device with request frames and checks its replies, flash, identity and
 * counters. Small helpers build a request, insist on a single reply and pull out its status; on
 * top of them one helper plays a whole upgrade: start, writes, verifies, reset. Most cases make a
 * new device, so nothing carries over between table rows, and they share one clock that stands
 * still.
 */
#include "sim/emulated_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/image/image_builders.h"
#include "tests/sim/sim_frames.h"

namespace qv {
namespace {

using test::Build;
using test::Bytes;
using test::kDevMac;
using test::kToolMac;
using test::Req;
using test::View;

// The devices' clock: these cases never move it.
Clock& TestClock() {
  // Static, so that it outlives the devices that are given a reference to it.
  static ManualClock clock;
  return clock;
}

DeviceConfig Config(DeviceFaults faults = {}, TypeAnswer types = TypeAnswer::kBoth) {
  DeviceConfig c;
  c.mac = kDevMac;
  // The identity before any upgrade; upgrade tests use another version so that a change can be
  // seen.
  c.identity = test::MakeRecord({{kVersion, {0x01, 0x10}}});
  c.types = types;
  c.faults = std::move(faults);
  return c;
}

Bytes Block(size_t n, uint8_t seed) {
  Bytes b(n);
  // Neighbouring bytes differ by 7 modulo 256, so data that has slipped by a few bytes does not
  // compare equal.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

Bytes Truncated(Bytes f, size_t n) {
  f.resize(n);
  return f;
}

// The single reply to a frame; fails the test when there is not exactly one.
Reply One(EmulatedDevice& dev, const Req& r) {
  std::vector<Reply> replies = dev.HandleFrame(Build(r));
  EXPECT_EQ(replies.size(), 1u);
  // The check above does not end the function, so an empty reply stands in when there is nothing
  // to index.
  return replies.empty() ? Reply{} : replies[0];
}

uint16_t Status(EmulatedDevice& dev, const Req& r) {
  Reply reply = One(dev, r);
  // A reply too short to hold a status gives 0xFFFF, so that a missing answer cannot pass for
  // success, which is 0.
  return reply.bytes.size() >= kOffData + 2 ? View(reply.bytes).status() : 0xFFFF;
}

// Runs the tool's side of an upgrade of `image` at `segment`: start, every block written
// and verified, reset. Returns the statuses in order.
std::vector<uint16_t> Upgrade(EmulatedDevice& dev, const Bytes& image, uint16_t segment) {
  std::vector<uint16_t> statuses;
  // Counts on through the writes and the verifies, so no block request repeats a number.
  uint16_t seq = 0x4000;
  statuses.push_back(Status(dev, {.command = CMD_START, .seq = seq}));
  for (uint16_t cmd : {CMD_WRITE, CMD_VERIFY}) {
    // Starts again at the first segment for each pass, since the verifies go over the same
    // addresses as the writes.
    uint16_t seg = segment;
    // One block of 512 bytes is 32 segments. The 16-bit segment wraps by design: 0xFFE0 + 32
    // becomes 0.
    for (size_t pos = 0; pos < image.size(); pos += kMaxBlock, seg += 32) {
      // The last block may be short: an image of 513 bytes goes out as 512 and 1.
      size_t n = std::min(kMaxBlock, image.size() - pos);
      Bytes data(image.begin() + pos, image.begin() + pos + n);
      statuses.push_back(Status(dev, {.command = cmd, .seq = ++seq, .segment = seg, .data = data}));
    }
  }
  statuses.push_back(Status(dev, {.command = CMD_RESET}));
  return statuses;
}

TEST(EmulatedDevice, IdentityReplyCarriesTheRecordToTheRequester) {
  struct Case {
    MacAddress dest;
    uint16_t type;
  } cases[] = {{kBroadcastMac, 0x0000}, {kDevMac, 0x0000}, {kBroadcastMac, 0x8888}};
  for (const Case& c : cases) {
    EmulatedDevice dev(Config(), TestClock());
    Reply r = One(dev, {.command = CMD_IDENTIFY, .dest = c.dest, .type = c.type});
    // Ends the test on a wrong size, so that the record comparison below cannot read past the
    // frame.
    ASSERT_EQ(r.bytes.size(), kHeaderSize + kIdentitySize);
    FrameView v = View(r.bytes);
    EXPECT_EQ(v.dest(), kToolMac);
    EXPECT_EQ(v.source(), kDevMac);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(v.command(), CMD_IDENTIFY);
    // The OR is zero only when the three fields are all zero.
    EXPECT_EQ(v.seq() | v.offset() | v.segment(), 0);
    EXPECT_EQ(v.dataLength(), kIdentitySize);
    EXPECT_TRUE(std::equal(dev.identity().bytes.begin(), dev.identity().bytes.end(), v.data()));
    EXPECT_EQ(r.delayMs, 0u);
  }
}

// Each row breaks one condition for an answer. A broadcast is fine for identify but not for start,
// and the short frame lacks just one byte of the header.
TEST(EmulatedDevice, IgnoresFramesNotForIt) {
  MacAddress other = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x02};
  struct Case {
    const char* what;
    TypeAnswer types;
    Bytes frame;
  } cases[] = {
      {"identify to another MAC", TypeAnswer::kBoth, Build({.dest = other})},
      {"start broadcast", TypeAnswer::kBoth, Build({.command = CMD_START, .dest = kBroadcastMac})},
      {"8888 to a 0000 device", TypeAnswer::kType0000, Build({.type = 0x8888})},
      {"0000 to a 8888 device", TypeAnswer::kType8888, Build({.type = 0x0000})},
      {"foreign type", TypeAnswer::kBoth, Build({.type = 0x0800})},
      {"unknown command", TypeAnswer::kBoth, Build({.command = 5})},
      {"short frame", TypeAnswer::kBoth, Truncated(Build({}), kHeaderSize - 1)},
  };
  for (const Case& c : cases) {
    EmulatedDevice dev(Config({}, c.types), TestClock());
    EXPECT_TRUE(dev.HandleFrame(c.frame).empty()) << c.what;
  }
}

TEST(EmulatedDevice, AcknowledgementsEchoTheHeader) {
  struct Case {
    Req req;
    // What the reply must carry. A start gets back its sequence number but not its offset and
    // segment, a write or verify gets back all three, and a reset none.
    uint16_t seq, offset, segment, length;
  } cases[] = {
      {{.command = CMD_START, .seq = 0x1234, .offset = 7, .segment = 9}, 0x1234, 0, 0, 2},
      {{.command = CMD_WRITE, .seq = 0x1235, .offset = 3, .segment = 0x10, .data = Block(512, 1)},
       0x1235,
       3,
       0x10,
       2},
      {{.command = CMD_VERIFY, .seq = 0x1236, .offset = 0, .segment = 0x30, .data = {0xFF}},
       0x1236,
       0,
       0x30,
       2},
      {{.command = CMD_RESET, .seq = 0x55, .offset = 1, .segment = 2}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The device is new in each row, and writes and verifies are accepted here without a start.
    // The verify row gets status 0 because its one byte, 0xFF, equals unwritten flash.
    EmulatedDevice dev(Config(), TestClock());
    Reply r = One(dev, c.req);
    // Acknowledgements have this fixed size even though they declare only 2 data bytes, or none
    // for a reset.
    ASSERT_EQ(r.bytes.size(), kShortFrameSize) << c.req.command;
    FrameView v = View(r.bytes);
    EXPECT_EQ(v.dest(), kToolMac);
    EXPECT_EQ(v.source(), kDevMac);
    EXPECT_EQ(v.command(), c.req.command);
    EXPECT_EQ(v.seq(), c.seq);
    EXPECT_EQ(v.offset(), c.offset);
    EXPECT_EQ(v.segment(), c.segment);
    EXPECT_EQ(v.dataLength(), c.length);
    EXPECT_EQ(v.status(), 0) << c.req.command;
  }
}

// Frames that carry less data than they declare, or declare more than one block, get no reply at
// all rather than an error status.
TEST(EmulatedDevice, BlockFramesWithoutTheirDataAreIgnored) {
  for (uint16_t cmd : {CMD_WRITE, CMD_VERIFY}) {
    EmulatedDevice dev(Config(), TestClock());
    // The length field says 100.
    EXPECT_TRUE(
        dev.HandleFrame(Truncated(Build({.command = cmd, .data = Block(100, 1)}), kHeaderSize + 99))
            .empty());
    // All the data is present here; the frame is ignored because it is one byte over the largest
    // block.
    Bytes big = Build({.command = cmd, .data = Block(kMaxBlock + 1, 1)});
    EXPECT_TRUE(dev.HandleFrame(big).empty());
  }
}

// For example 0x1234 * 16 + 0xF = 0x1234F. The last row gives 0xFFFF0 + 0xFFFF = 0x10FFEF, so the
// sum is not cut to 20 bits.
TEST(EmulatedDevice, WritesLandAtSegmentTimesSixteenPlusOffset) {
  struct Case {
    uint16_t segment, offset;
    uint32_t linear;
  } cases[] = {
      {0x0010, 0, 0x100}, {0x0010, 3, 0x103}, {0x1234, 0xF, 0x1234F}, {0xFFFF, 0xFFFF, 0x10FFEF}};
  for (const Case& c : cases) {
    EmulatedDevice dev(Config(), TestClock());
    Bytes data = Block(kMaxBlock, 3);
    EXPECT_EQ(
        Status(dev, {.command = CMD_WRITE, .offset = c.offset, .segment = c.segment, .data = data}),
        0);
    EXPECT_EQ(dev.flash().Read(c.linear, data.size()), data) << std::hex << c.linear;
    EXPECT_EQ(dev.flash().Low(), c.linear);
    EXPECT_EQ(dev.flash().High(), c.linear + data.size());
    // The byte just before the block must still be erased, which catches a write that starts too
    // early.
    EXPECT_EQ(dev.flash().Read(c.linear - 1, 1), Bytes{FlashMemory::kErased});
  }
}

TEST(EmulatedDevice, VerifyComparesWithTheFlash) {
  EmulatedDevice dev(Config(), TestClock());
  Bytes data = Block(300, 9);
  Status(dev, {.command = CMD_WRITE, .segment = 0x20, .data = data});
  Bytes changed = data;
  // One bit of the last byte, so a comparison that stops early would miss it.
  changed[299] ^= 1;
  EXPECT_EQ(Status(dev, {.command = CMD_VERIFY, .segment = 0x20, .data = data}), 0);
  EXPECT_NE(Status(dev, {.command = CMD_VERIFY, .segment = 0x20, .data = changed}), 0);
  // One segment up is 16 bytes further on, so the same data no longer lines up.
  EXPECT_NE(Status(dev, {.command = CMD_VERIFY, .segment = 0x21, .data = data}), 0);
  EXPECT_NE(Status(dev, {.command = CMD_VERIFY, .segment = 0x80, .data = data}), 0);  // unwritten
}

TEST(EmulatedDevice, UpgradeLeavesTheImageInFlashAndItsIdentityAfterReset) {
  IdentityRecord next = test::MakeRecord({{kVersion, {0x01, 0x30}}, {kCodeSegment, {0x00, 0x10}}});
  struct Case {
    size_t size;
    uint16_t segment;
  } cases[] = {{2048, 0x1000}, {513, 0x1000}, {1024 * 3 + 7, 0xFFE0}};  // the last one wraps
  for (const Case& c : cases) {
    EmulatedDevice dev(Config(), TestClock());
    Bytes image = test::MakeImage(next, c.size, 100);
    std::vector<uint16_t> statuses = Upgrade(dev, image, c.segment);
    // Compared with as many zeros as there are statuses, so this holds for any number of blocks.
    EXPECT_EQ(statuses, std::vector<uint16_t>(statuses.size(), 0)) << c.size;
    for (size_t pos = 0; pos < image.size(); pos += kMaxBlock) {
      // Follows the wrap of the segment: from 0xFFE0 the first block lies at 0xFFE00 and the
      // second at 0. The image is then in two pieces, so it is read back block by block.
      uint32_t linear = (c.segment * 16u + pos) % (0x10000u * 16);
      size_t n = std::min(kMaxBlock, image.size() - pos);
      EXPECT_EQ(dev.flash().Read(linear, n), Bytes(image.begin() + pos, image.begin() + pos + n));
    }
    // The new identity comes from the header in the image that was written, picked up at the
    // reset.
    EXPECT_EQ(dev.identity(), next) << c.size;
    EXPECT_EQ(dev.counters().resets, 1u);
  }
}

TEST(EmulatedDevice, NewSessionErasesTheOldImage) {
  EmulatedDevice dev(Config(), TestClock());
  Bytes first = Block(2048, 1);
  Upgrade(dev, first, 0x1000);
  Bytes second = Block(512, 2);
  Upgrade(dev, second, 0x2000);
  // The bounds must cover the second image alone; a leftover of the first would hold the low one
  // at 0x10000.
  EXPECT_EQ(dev.flash().Low(), 0x20000u);
  EXPECT_EQ(dev.flash().High(), 0x20000u + 512);
  EXPECT_EQ(dev.flash().Read(0x10000, 4), Bytes(4, FlashMemory::kErased));
}

// After a reset the device finds its image's header by its own key word, whatever the
// tool's is.
TEST(EmulatedDevice, ResetFindsTheHeaderByTheDevicesOwnKeyword) {
  const Keyword own = test::KeywordOf("QwErTyU");
  const IdentityRecord next = test::MakeRecord({{kVersion, {0x01, 0x30}}});
  // The image is built with the device's key word in place of the default one.
  const Bytes image = test::MakeImage(next, 2048, 100, own, own);
  struct Case {
    Keyword device;
    bool found;
  } cases[] = {{own, true}, {kDefaultKeyword, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    DeviceConfig config = Config();
    config.keyword = c.device;
    // Copied before the upgrade, to compare with when the header is not found.
    const IdentityRecord before = config.identity;
    EmulatedDevice dev(config, TestClock());
    Upgrade(dev, image, 0x1000);
    // A device with the default key word does not recognise this header, so it keeps its old
    // identity although the image was written.
    EXPECT_EQ(dev.identity(), c.found ? next : before);
  }
}

TEST(EmulatedDevice, ResetWithoutAnImageKeepsTheIdentity) {
  EmulatedDevice dev(Config(), TestClock());
  // A copy, not a reference, so the reset cannot change the value compared against.
  IdentityRecord before = dev.identity();
  Upgrade(dev, Block(1024, 5), 0x1000);  // no header in these bytes
  EXPECT_EQ(dev.identity(), before);
}

}  // namespace
}  // namespace qv
