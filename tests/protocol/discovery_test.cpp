// Discovery on the virtual wire: the three listening windows, the order and uniqueness of
// the list, and the replies kept out of it.

#include <gtest/gtest.h>

#include "protocol/protocol_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"

namespace qv {
namespace {

using test::Frame;
using test::Header;
using test::kMacA;
using test::kMacB;
using test::kMacC;
using test::LambdaStation;
using test::MakeFrame;
using test::WireRig;

// Keeps the list's order, so the comparisons below check the order as well as the members.
std::vector<MacAddress> Macs(const FoundDeviceList& list) {
  std::vector<MacAddress> out;
  for (const FoundDevice& d : list) out.push_back(d.mac);
  return out;
}

Frame DiscoveryReply(const MacAddress& to, const MacAddress& from, uint16_t type = 0x0000) {
  return MakeFrame(to, from, Header{type, CMD_IDENTIFY, 0, 0, 0, 56},
                   std::vector<uint8_t>(56, 0x42));
}

// The gaps are measured in ticks of the rig's clock, and both bounds are exclusive: 1981 to 2049
// ms pass.
TEST(DiscoveryTest, NobodyAnswersThreeBroadcastsAbout1980MsApart) {
  WireRig rig;
  ProtocolEngine engine(rig.port, rig.clock);
  FoundDeviceList list{{kMacA}};  // stale entries are dropped
  EXPECT_EQ(engine.DiscoverDevices(list), kDiscoverOk);
  EXPECT_TRUE(list.empty());
  auto sent = rig.wire.SentFrames();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    FrameView f(sent[i].bytes.data(), sent[i].bytes.size());
    EXPECT_EQ(f.dest(), kBroadcastMac);
    EXPECT_EQ(f.command(), CMD_IDENTIFY);
    if (i > 0) {
      EXPECT_GT(sent[i].tick - sent[i - 1].tick, 1980u);
      EXPECT_LT(sent[i].tick - sent[i - 1].tick, 2050u);
    }
  }
  EXPECT_EQ(SessionState(engine).state, PS_IDLE) << "discovery starts no session";
}

TEST(DiscoveryTest, ListsEachDeviceOnceInTheOrderOfItsFirstAnswer) {
  WireRig rig;
  // Answers D2, D1, D3, D1 to the first broadcast and D1 again to every later one.
  int broadcasts = 0;
  LambdaStation devices([&](const FrameView& f, VirtualWire& wire) {
    if (f.dest() != kBroadcastMac) return;
    const MacAddress port = f.source();
    std::vector<MacAddress> order = {kMacA};
    // The post-increment makes only the first broadcast see 0; the later ones get the single
    // answer of kMacA.
    if (broadcasts++ == 0) order = {kMacB, kMacA, kMacC, kMacA};
    // Raised before each use, so the four answers to the first broadcast come after 150, 250, 350
    // and 450 ms, well inside its window.
    uint32_t delay = 50;
    for (const MacAddress& m : order) {
      Frame r = DiscoveryReply(port, m);
      wire.Transmit(r.data(), r.size(), delay += 100);
    }
  });
  rig.wire.Attach(&devices);
  ProtocolEngine engine(rig.port, rig.clock);
  FoundDeviceList list;
  EXPECT_EQ(engine.DiscoverDevices(list), kDiscoverOk);
  EXPECT_EQ(Macs(list), (std::vector<MacAddress>{kMacB, kMacA, kMacC}));
  // Answers do not shorten the search: the three broadcasts go out all the same.
  EXPECT_EQ(broadcasts, 3);
}

TEST(DiscoveryTest, RepliesOfAnotherShapeOrTypeStayOut) {
  struct Case {
    const char* name;
    uint16_t mode;
    Frame reply;
  };
  // The replies are built before a rig exists, so they are addressed to the wire's default port
  // address, not to a query's source.
  const MacAddress port = VirtualWire::kDefaultPortMac;
  // The payload is 56 bytes whatever the header says. "length 55" is therefore wrong in its header
  // field alone, and the frame of 79 bytes in its size alone, its header still saying 56.
  auto shaped = [&](Header h, size_t frameLength = 0) {
    return MakeFrame(port, kMacA, h, std::vector<uint8_t>(56, 0x42), frameLength);
  };
  const Case cases[] = {
      {"command 1", 0, shaped({0, CMD_START, 0, 0, 0, 56})},
      {"nonzero seq", 0, shaped({0, CMD_IDENTIFY, 1, 0, 0, 56})},
      {"nonzero offset", 0, shaped({0, CMD_IDENTIFY, 0, 1, 0, 56})},
      {"nonzero segment", 0, shaped({0, CMD_IDENTIFY, 0, 0, 1, 56})},
      {"length 55", 0, shaped({0, CMD_IDENTIFY, 0, 0, 0, 55})},
      {"cut short of its identity", 0, shaped({0, CMD_IDENTIFY, 0, 0, 0, 56}, 79)},
      {"type 0x8888 under mode 0", 0, DiscoveryReply(port, kMacA, 0x8888)},
      {"type 0x0000 under mode 1", 1, DiscoveryReply(port, kMacA, 0x0000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    LambdaStation device([&](const FrameView&, VirtualWire& wire) {
      // Every query gets the bad reply, so one acceptance in the whole search would put kMacA in
      // the list. Ignoring them is no error: the result stays kDiscoverOk.
      wire.Transmit(c.reply.data(), c.reply.size(), 30);
    });
    rig.wire.Attach(&device);
    ProtocolEngine engine(rig.port, rig.clock);
    // Set after construction and before the search; it decides which frame type counts as a reply.
    SessionTypeMode(engine) = c.mode;
    FoundDeviceList list;
    EXPECT_EQ(engine.DiscoverDevices(list), kDiscoverOk);
    EXPECT_TRUE(list.empty());
    rig.wire.Detach(&device);
  }
}

// A broadcast that fails, or that the link refuses, ends the search: nothing would send it
// again.
TEST(DiscoveryTest, AFailedBroadcastEndsWith10KeepingWhatWasFound) {
  // Four runs: the send fails on the wire or is refused by the link, at the first broadcast or at
  // the second. Both kinds must give the same result.
  for (bool refused : {false, true}) {
    for (int okSends : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (refused ? "refused" : "failed") << ", " << okSends);
      WireRig rig;
      const auto failNext = [&] {
        if (refused) {
          rig.link.RefuseSends(1);
        } else {
          rig.wire.FailNextSends(1);
        }
      };
      LambdaStation device([&](const FrameView& f, VirtualWire& wire) {
        Frame r = DiscoveryReply(f.source(), kMacC);
        wire.Transmit(r.data(), r.size(), 100);
        // Called while the first broadcast is being handled, so that one has gone out and the
        // second is hit. Its reply, due after 100 ms, arrives in between.
        failNext();  // the next broadcast fails
      });
      if (okSends > 0) rig.wire.Attach(&device);
      // With no good send wanted, the failure is armed before the search starts and no station is
      // attached.
      if (okSends == 0) failNext();
      ProtocolEngine engine(rig.port, rig.clock);
      FoundDeviceList list;
      EXPECT_EQ(engine.DiscoverDevices(list), kDiscoverBroadcastFailed);
      // The list is valid even with the failure code: kMacC, found before the second broadcast,
      // stays in it.
      EXPECT_EQ(Macs(list), okSends ? std::vector<MacAddress>{kMacC} : std::vector<MacAddress>{});
      // A failed broadcast is not among the sent frames, so the count also shows that no further
      // one was tried.
      EXPECT_EQ(rig.wire.SentFrames().size(), static_cast<size_t>(okSends));
      rig.wire.Detach(&device);
    }
  }
}

TEST(DiscoveryTest, AddFoundDeviceAppendsOnlyNewAddresses) {
  ManualClock clock;
  PacketPort port(clock);
  ProtocolEngine engine(port, clock);
  FoundDeviceList list;
  // Five additions with two repeats leave three entries, each at the place of its first addition.
  for (const MacAddress& m : {kMacB, kMacA, kMacB, kMacC, kMacA}) {
    engine.AddFoundDevice(list, m.data());
  }
  EXPECT_EQ(Macs(list), (std::vector<MacAddress>{kMacB, kMacA, kMacC}));
  EXPECT_EQ(engine.IsFoundDevice(list, kMacC.data()), 1);
  const MacAddress other = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x11};
  EXPECT_EQ(engine.IsFoundDevice(list, other.data()), 0);
}

}  // namespace
}  // namespace qv
