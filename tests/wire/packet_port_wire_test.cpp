// The packet port bound through the system's packet driver to one end of a veth pair, as the tool
// binds it: every command frame reaches the other end byte for byte under both type fields,
// frames from the other end are delivered as the port's filter says, and the port never
// receives its own frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "net/packet_port.h"
#include "platform/packet_driver_pcap.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"
#include "tests/support/engine_access.h"
#include "tests/wire/wire_helpers.h"

namespace qv {
namespace {

constexpr MacAddress kDevice = {0x0a, 0x4d, 0x71, 0x00, 0x12, 0x34};
constexpr MacAddress kMulticast = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};

// The frame a sender must produce, built here field by field.
Bytes CommandFrame(const MacAddress& dest, const MacAddress& own, uint16_t type, uint16_t command,
                   uint16_t seq, uint16_t offset, uint16_t segment, const Bytes& block) {
  const size_t length = block.empty() ? 64 : 24 + block.size();
  Bytes f = BuildFrame(dest, own, type, {}, length);
  Put16(&f[14], command);
  Put16(&f[16], seq);
  Put16(&f[18], offset);
  Put16(&f[20], segment);
  if (!block.empty()) {
    Put16(&f[22], static_cast<uint16_t>(block.size()));
    std::copy(block.begin(), block.end(), f.begin() + 24);
  }
  return f;
}

class PacketPortWireTest : public WireTest {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    driver_ = MakePcapPacketDriver();
    PacketDriver::Install(driver_.get());
    {
      ScopedNetns inside(wire().nsA);
      ASSERT_TRUE(inside.ok()) << inside.error();
      ASSERT_GE(port_.OpenAdapter("\\Device\\" + wire().ifA), 0) << port_.LastError();
    }
    ASSERT_EQ(port_.CreateRequestEvent(), kRequestEventOk);
    ASSERT_EQ(port_.StartReception(), kReceptionOk) << port_.LastError();

    peerDriver_ = MakePcapPacketDriver({.promiscuous = true});
    std::string error;
    peerHandle_ = OpenInNetns(*peerDriver_, wire().nsB, wire().ifB, &error);
    ASSERT_GE(peerHandle_, 0) << error;
    uint32_t all = kPacketTypePromiscuous;
    AdapterRequest request;
    request.requestType = kRequestSet;
    request.oid = kOidGenCurrentPacketFilter;
    request.buffer = &all;
    request.bufferLength = 4;
    ASSERT_EQ(peerDriver_->MakeRequest(peerHandle_, request, nullptr), 0);
    peer_ = std::make_unique<Receiver>(*peerDriver_, peerHandle_);
  }

  void TearDown() override {
    port_.ClosePort();
    port_.CloseRequestEvent();
    PacketDriver::Install(nullptr);
    driver_.reset();
    peer_.reset();
    peerDriver_.reset();
  }

  void SendFromPeer(const Bytes& frame) {
    ASSERT_EQ(peerDriver_->PacketSend(peerHandle_, frame.data(), frame.size(), nullptr), 0)
        << peerDriver_->LastError();
  }

  // Frames the port delivers until `marker` has come, then whatever else is pending.
  std::vector<Bytes> ReceiveThrough(const Bytes& marker) {
    std::vector<Bytes> got;
    bool seen = false;
    // Each empty call costs the port's 10 ms wait: 1000 of them bound a broken run.
    for (int empty = 0; empty < 1000;) {
      const int n = port_.ReceiveFrames(kReceiveWaitMs, [&](const uint8_t* f, uint32_t length) {
        got.emplace_back(f, f + length);
        seen = seen || got.back() == marker;
      });
      if (n == 0) {
        if (seen) break;  // the marker came, and nothing is left
        ++empty;
      }
    }
    EXPECT_TRUE(seen) << "the marker never arrived";
    return got;
  }

  std::unique_ptr<PacketDriver> driver_, peerDriver_;
  SystemClock clock_;
  PacketPort port_{clock_};
  int32_t peerHandle_ = -1;
  std::unique_ptr<Receiver> peer_;
};

TEST_F(PacketPortWireTest, EveryCommandFrameArrivesByteForByteUnderBothTypes) {
  const MacAddress own = wire().macA;
  Bytes block(488);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  ProtocolEngine engine(port_, clock_);
  ProtocolState& ps = SessionState(engine);
  ps.targetMac = kDevice;
  ps.seq = 0x1234;
  ps.devOffset = 0x0200;
  ps.devSegment = 0x1000;

  std::vector<Bytes> expected;
  for (uint16_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SessionTypeMode(engine) = mode;
    const uint16_t type = mode == 1 ? 0x8888 : 0x0000;
    struct Case {
      const char* sender;
      int result;
      Bytes frame;
    };
    const Case cases[] = {
        {"discover", engine.SendDiscover(),
         CommandFrame(kBroadcastMac, own, type, CMD_IDENTIFY, 0, 0, 0, {})},
        {"identify", engine.SendIdentify(),
         CommandFrame(kDevice, own, type, CMD_IDENTIFY, 0, 0, 0, {})},
        {"start", engine.SendStart(),
         CommandFrame(kDevice, own, type, CMD_START, 0x1234, 0, 0, {})},
        {"write", engine.SendWriteBlock(block.data(), static_cast<int>(block.size())),
         CommandFrame(kDevice, own, type, CMD_WRITE, 0x1234, 0x0200, 0x1000, block)},
        {"verify", engine.SendVerifyBlock(block.data(), static_cast<int>(block.size())),
         CommandFrame(kDevice, own, type, CMD_VERIFY, 0x1234, 0x0200, 0x1000, block)},
        {"reset", engine.SendReset(), CommandFrame(kDevice, own, type, CMD_RESET, 0, 0, 0, {})},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.result, kSenderOk) << c.sender << ": " << port_.LastError();
      expected.push_back(c.frame);
    }
  }
  // Only the port's frames: the peer sees nothing else on this wire, but a kernel that
  // speaks on its own must not confuse the comparison.
  auto fromPort = [&](const std::vector<Bytes>& got) {
    std::vector<Bytes> ours;
    for (const Bytes& f : got) {
      if (std::equal(own.begin(), own.end(), f.begin() + 6)) ours.push_back(f);
    }
    return ours;
  };
  ASSERT_TRUE(peer_->CollectUntil(
      [&](const std::vector<Bytes>& got) { return fromPort(got).size() >= expected.size(); }));
  const std::vector<Bytes> got = fromPort(peer_->frames());
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i], expected[i]);
  }

  // None of those came back to the port: a broadcast after them is all it receives.
  const Bytes marker = BuildFrame(kBroadcastMac, wire().macB, 0x8888, {'m'}, 64);
  SendFromPeer(marker);
  EXPECT_EQ(ReceiveThrough(marker), std::vector<Bytes>{marker});
}

TEST_F(PacketPortWireTest, DeliversFramesToTheAdapterAndBroadcastsOnly) {
  const MacAddress own = wire().macA;
  const MacAddress peer = wire().macB;
  const MacAddress elsewhere = kDevice;
  auto frame = [&](const MacAddress& dest, uint16_t type, char tag, size_t length) {
    return BuildFrame(dest, peer, type, {static_cast<uint8_t>(tag)}, length);
  };
  struct Case {
    const char* what;
    Bytes frame;
    bool delivered;
  };
  const Case cases[] = {
      {"25-byte frame", frame(own, 0x8888, 's', 25), true},
      {"type 0x0000", frame(own, 0x0000, 'z', 64), true},
      {"broadcast", frame(kBroadcastMac, 0x8888, 'b', 64), true},
      {"another MAC", frame(elsewhere, 0x8888, 'o', 64), false},
      {"multicast", frame(kMulticast, 0x8888, 'm', 64), false},
  };
  for (const Case& c : cases) SendFromPeer(c.frame);
  // The port sends a broadcast of its own among them, which it must not see.
  ProtocolEngine engine(port_, clock_);
  SessionTypeMode(engine) = 1;
  ASSERT_EQ(engine.SendDiscover(), kSenderOk) << port_.LastError();
  const Bytes marker = frame(kBroadcastMac, 0x8888, 'M', 64);
  SendFromPeer(marker);

  std::vector<Bytes> got = ReceiveThrough(marker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::count(got.begin(), got.end(), c.frame), c.delivered ? 1 : 0);
  }
  for (const Bytes& f : got) {
    EXPECT_FALSE(std::equal(own.begin(), own.end(), f.begin() + 6)) << "own frame received";
  }
  EXPECT_EQ(got.size(), 4u);  // the three delivered cases and the marker
}

}  // namespace
}  // namespace qv
