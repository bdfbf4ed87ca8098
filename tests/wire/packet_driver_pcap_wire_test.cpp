// The system's packet driver on a veth pair: what it reports of an interface, several adapters at
// once, and which frames its filter lets through, before and after the filter request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/packet_driver_pcap.h"
#include "tests/wire/wire_helpers.h"

namespace qv {
namespace {

constexpr MacAddress kElsewhere = {0x02, 0x51, 0x56, 0x00, 0x00, 0x77};
constexpr MacAddress kMulticast = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};

int Query(PacketDriver& driver, int32_t handle, uint32_t oid, void* buffer, uint32_t length) {
  AdapterRequest request;
  request.oid = oid;
  request.buffer = buffer;
  request.bufferLength = length;
  return driver.MakeRequest(handle, request, nullptr);
}

int SetFilter(PacketDriver& driver, int32_t handle, uint32_t bits) {
  AdapterRequest request;
  request.requestType = kRequestSet;
  request.oid = kOidGenCurrentPacketFilter;
  request.buffer = &bits;
  request.bufferLength = 4;
  return driver.MakeRequest(handle, request, nullptr);
}

using PcapDriverWireTest = WireTest;

TEST_F(PcapDriverWireTest, ReportsMediumAndAddressOfEachOpenAdapter) {
  auto driver = MakePcapPacketDriver();
  std::string error;
  const int32_t a = OpenInNetns(*driver, wire().nsA, wire().ifA, &error);
  ASSERT_GE(a, 0) << error;
  const int32_t b = OpenInNetns(*driver, wire().nsB, wire().ifB, &error);
  ASSERT_GE(b, 0) << error;
  EXPECT_NE(a, b);

  struct Case {
    int32_t handle;
    MacAddress mac;
  };
  for (const Case& c : {Case{a, wire().macA}, Case{b, wire().macB}}) {
    SCOPED_TRACE(c.handle);
    int32_t medium = -1;
    EXPECT_EQ(Query(*driver, c.handle, kOidGenMediaInUse, &medium, 4), 0);
    EXPECT_EQ(medium, kMedium8023);
    uint8_t address[32];
    std::memset(address, 0xEE, sizeof address);
    ASSERT_EQ(Query(*driver, c.handle, kOid8023CurrentAddress, address, 32), 0);
    EXPECT_EQ(0, std::memcmp(address, c.mac.data(), 6));
    // Too small a buffer is refused and left alone.
    uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_NE(Query(*driver, c.handle, kOid8023CurrentAddress, small, 4), 0);
    EXPECT_EQ(small[0], 0xEE);
  }

  // A closed handle is gone; the other one still works, and a new open gets a handle again.
  driver->CloseAdapter(a);
  int32_t medium = -1;
  EXPECT_NE(Query(*driver, a, kOidGenMediaInUse, &medium, 4), 0);
  EXPECT_EQ(Query(*driver, b, kOidGenMediaInUse, &medium, 4), 0);
  EXPECT_GE(OpenInNetns(*driver, wire().nsA, wire().ifA), 0);
}

TEST_F(PcapDriverWireTest, NonEthernetInterfaceReportsAnotherMediumAndNoAddress) {
  const std::string tun = wire().ifA.substr(0, 12) + "tun";
  std::string out;
  ASSERT_EQ(RunCommand({"ip", "-n", wire().nsA, "tuntap", "add", "mode", "tun", "name", tun}, &out),
            0)
      << out;
  ASSERT_EQ(RunCommand({"ip", "-n", wire().nsA, "link", "set", tun, "up"}, &out), 0) << out;
  auto driver = MakePcapPacketDriver();
  std::string error;
  const int32_t h = OpenInNetns(*driver, wire().nsA, tun, &error);
  ASSERT_GE(h, 0) << error;
  int32_t medium = kMedium8023;
  EXPECT_EQ(Query(*driver, h, kOidGenMediaInUse, &medium, 4), 0);
  EXPECT_NE(medium, kMedium8023);
  uint8_t address[32] = {};
  EXPECT_NE(Query(*driver, h, kOid8023CurrentAddress, address, 32), 0);
  EXPECT_FALSE(driver->LastError().empty());
}

// The end in A as the tool opens it, with a reader thread or pumped by the test (the
// parameter), the end in B as a promiscuous peer, and a promiscuous observer on A that sees
// every frame A's kernel handles.
class PcapFilterWireTest : public WireTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    own_ = MakePcapPacketDriver({.readerThread = GetParam()});
    promiscuous_ = MakePcapPacketDriver({.promiscuous = true});
    a_ = OpenInNetns(*own_, wire().nsA, wire().ifA, &error);
    ASSERT_GE(a_, 0) << error;
    b_ = OpenInNetns(*promiscuous_, wire().nsB, wire().ifB, &error);
    ASSERT_GE(b_, 0) << error;
    observerHandle_ = OpenInNetns(*promiscuous_, wire().nsA, wire().ifA, &error);
    ASSERT_GE(observerHandle_, 0) << error;
    ASSERT_EQ(SetFilter(*promiscuous_, observerHandle_, kPacketTypePromiscuous), 0);
    observer_ = std::make_unique<Receiver>(*promiscuous_, observerHandle_);
  }
  void TearDown() override {
    observer_.reset();
    own_.reset();
    promiscuous_.reset();
  }

  // A frame from B with a payload that names it.
  Bytes FromB(const MacAddress& dest, uint16_t type, const char* tag, size_t length = 64) {
    return BuildFrame(dest, wire().macB, type, Bytes(tag, tag + std::strlen(tag)), length);
  }
  void SendFromB(const Bytes& frame) {
    ASSERT_EQ(promiscuous_->PacketSend(b_, frame.data(), frame.size(), nullptr), 0)
        << promiscuous_->LastError();
  }

  std::unique_ptr<PacketDriver> own_, promiscuous_;
  int32_t a_ = -1, b_ = -1, observerHandle_ = -1;
  std::unique_ptr<Receiver> observer_;
};

TEST_P(PcapFilterWireTest, DeliversNothingBeforeTheFilterRequest) {
  Receiver own(*own_, a_);
  const Bytes early = FromB(kBroadcastMac, 0x8888, "early");
  SendFromB(early);
  // Once the observer has it, A's kernel has offered it to every capture on A.
  ASSERT_TRUE(observer_->CollectUntilSeen(early));
  ASSERT_EQ(SetFilter(*own_, a_, kPacketTypeBroadcast), 0) << own_->LastError();
  const Bytes late = FromB(kBroadcastMac, 0x8888, "late");
  SendFromB(late);
  ASSERT_TRUE(own.CollectUntilSeen(late));
  EXPECT_EQ(own.frames(), std::vector<Bytes>{late});
}

TEST_P(PcapFilterWireTest, DeliversExactlyWhatEachFilterValueAsks) {
  const MacAddress own = wire().macA;
  const Bytes toOwnShort = FromB(own, 0x8888, "short", 25);
  const Bytes toOwnType0 = FromB(own, 0x0000, "type zero");
  const Bytes broadcast = FromB(kBroadcastMac, 0x0000, "broadcast");
  const Bytes elsewhere = FromB(kElsewhere, 0x8888, "elsewhere");
  const Bytes multicast = FromB(kMulticast, 0x0800, "multicast");
  const Bytes toOwnLong = FromB(own, 0x8888, "long", 1514);
  const std::vector<Bytes> sent = {toOwnShort, elsewhere, toOwnType0,
                                   multicast,  broadcast, toOwnLong};
  struct Case {
    uint32_t bits;
    std::vector<Bytes> delivered;  // in order of arrival
  };
  const Case cases[] = {
      {kPacketTypeDirected, {toOwnShort, toOwnType0, toOwnLong}},
      {kPacketTypeBroadcast, {broadcast}},
      {kPacketTypeDirected | kPacketTypeBroadcast, {toOwnShort, toOwnType0, broadcast, toOwnLong}},
      {kPacketTypePromiscuous, sent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Receiver receiver(*own_, a_);
    ASSERT_EQ(SetFilter(*own_, a_, c.bits), 0) << own_->LastError();
    for (const Bytes& f : sent) SendFromB(f);
    // The marker comes last and passes every filter value here; what was sent before it
    // has been filtered by the time it arrives.
    const Bytes marker =
        FromB(c.bits == kPacketTypeBroadcast ? kBroadcastMac : own, 0x8888, "marker");
    SendFromB(marker);
    ASSERT_TRUE(receiver.CollectUntilSeen(marker));
    std::vector<Bytes> expected = c.delivered;
    expected.push_back(marker);
    EXPECT_EQ(receiver.frames(), expected);
    // The Receiver closed the handle; open it again for the next value.
    std::string error;
    a_ = OpenInNetns(*own_, wire().nsA, wire().ifA, &error);
    ASSERT_GE(a_, 0) << error;
  }
}

// A LAN's answers to one broadcast come as one burst, many times more than the reads
// queued and before any is taken: every frame arrives, in order.
TEST_P(PcapFilterWireTest, TakesABurstOfAWholeLanInOrder) {
  Receiver own(*own_, a_);
  ASSERT_EQ(SetFilter(*own_, a_, kPacketTypeDirected), 0) << own_->LastError();
  constexpr int kBurst = 300;
  std::vector<Bytes> sent;
  for (int i = 0; i < kBurst; ++i) {
    sent.push_back(FromB(wire().macA, 0x0000, ("answer " + std::to_string(i)).c_str(), 80));
  }
  for (const Bytes& f : sent) SendFromB(f);
  ASSERT_TRUE(own.CollectUntil([](const std::vector<Bytes>& got) { return got.size() >= kBurst; }))
      << own.frames().size() << " of " << kBurst;
  EXPECT_EQ(own.frames(), sent);
}

TEST_P(PcapFilterWireTest, NeverDeliversFramesLeavingItsInterface) {
  Receiver own(*own_, a_);
  // Promiscuous, so only the capture direction can keep the outgoing frame away.
  ASSERT_EQ(SetFilter(*own_, a_, kPacketTypePromiscuous), 0) << own_->LastError();
  const Bytes outgoing = BuildFrame(kBroadcastMac, wire().macA, 0x8888, {'o'}, 64);
  ASSERT_EQ(promiscuous_->PacketSend(observerHandle_, outgoing.data(), outgoing.size(), nullptr),
            0);
  const Bytes marker = FromB(kBroadcastMac, 0x8888, "marker");
  SendFromB(marker);
  ASSERT_TRUE(own.CollectUntilSeen(marker));
  EXPECT_EQ(own.frames(), std::vector<Bytes>{marker});
}

TEST_P(PcapFilterWireTest, CutsLongerFramesAtTheReadCapacity) {
  for (const auto& [ns, ifname] : {std::pair{wire().nsA, wire().ifA}, {wire().nsB, wire().ifB}}) {
    std::string out;
    ASSERT_EQ(RunCommand({"ip", "-n", ns, "link", "set", ifname, "mtu", "16000"}, &out), 0) << out;
  }
  Receiver own(*own_, a_);
  ASSERT_EQ(SetFilter(*own_, a_, kPacketTypeDirected), 0) << own_->LastError();
  Bytes big = FromB(wire().macA, 0x8888, "big", kFrameCapacity + 60);
  for (size_t i = 14; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  SendFromB(big);
  const Bytes cut(big.begin(), big.begin() + kFrameCapacity);
  ASSERT_TRUE(own.CollectUntilSeen(cut));
  EXPECT_EQ(own.frames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ReaderModes, PcapFilterWireTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Thread" : "Pumped"; });

}  // namespace
}  // namespace qv
