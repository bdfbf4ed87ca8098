/*
 * Checks when an EmulatorStation's devices answer over a VirtualWire, and which device answers.
 * The fixture opens one adapter; each test adds devices, queues its reads, sends a frame from
 * Build, then polls the reads' events. The wire and the polls share one ManualClock, so time moves
 * only when a test advances it.
 */
#include "sim/wire_station.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/event.h"
#include "tests/image/image_builders.h"
#include "tests/sim/sim_frames.h"

namespace qv {
namespace {

using test::Build;
using test::Bytes;
using test::View;

constexpr MacAddress kSecondMac = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x02};

// A port's view of the wire: the adapter opened promiscuous with one read queued.
class WireStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = wire_.OpenAdapter(VirtualWire::kAdapterName);
    ASSERT_GE(handle_, 0);
    uint32_t filter = kPacketTypePromiscuous;
    AdapterRequest req{kRequestSet, kOidGenCurrentPacketFilter, &filter, 4};
    ASSERT_EQ(wire_.MakeRequest(handle_, req, nullptr), 0);
    done_ = EventSystem::Current().Create();
    ASSERT_NE(done_, nullptr);
  }
  void TearDown() override { EventSystem::Current().Close(done_); }

  void Send(const Bytes& f) {
    ASSERT_EQ(wire_.PacketSend(handle_, f.data(), static_cast<uint32_t>(f.size()), nullptr), 0);
  }
  // True when a reply reached the queued read; `out` then holds it.
  bool Received(Bytes& out) {
    // The zero timeout makes this a poll: with no reply yet it returns false and leaves `out` as
    // it was.
    if (EventSystem::Current().WaitAny(&done_, 1, 0, clock_) != 0) return false;
    out.assign(record_.frameData.begin(), record_.frameData.begin() + record_.frameLength);
    return true;
  }

  // The order of these members matters: wire_ is built from clock_ and station_ from wire_.
  ManualClock clock_;
  VirtualWire wire_{clock_};
  EmulatorStation station_{wire_};
  int32_t handle_ = -1;
  PacketRecord record_;
  Event* done_ = nullptr;
};

DeviceConfig At(MacAddress mac, uint32_t latency) {
  DeviceConfig c;
  c.mac = mac;
  c.identity = test::MakeRecord();
  c.faults.latencyMs = latency;
  return c;
}

TEST_F(WireStationTest, RepliesArriveAfterTheDeviceLatency) {
  station_.Add(At(test::kDevMac, 30));
  wire_.PacketRead(handle_, &record_, done_);
  Send(Build({}));
  Bytes got;
  // 29 ms is one short of the 30 ms latency, so nothing may arrive yet; the next 1 ms reaches it
  // exactly.
  clock_.Advance(29);
  EXPECT_FALSE(Received(got));
  clock_.Advance(1);
  ASSERT_TRUE(Received(got));
  EXPECT_EQ(View(got).source(), test::kDevMac);
  EXPECT_EQ(View(got).dataLength(), kIdentitySize);
}

TEST_F(WireStationTest, EachDeviceAnswersABroadcastAndOnlyTheAddressedOneAUnicast) {
  // The test keeps this device itself, and Find must return this very object, so its counters can
  // be read directly below.
  EmulatedDevice own(At(kSecondMac, 0), clock_);
  station_.Add(At(test::kDevMac, 0));
  station_.Add(own);
  EXPECT_EQ(station_.Find(kSecondMac), &own);
  EXPECT_EQ(station_.Find(kBroadcastMac), nullptr);

  // The broadcast brings two replies, so two reads are queued; the first gets the reply of the
  // device added first.
  PacketRecord second;
  Event* second_done = EventSystem::Current().Create();
  wire_.PacketRead(handle_, &record_, done_);
  wire_.PacketRead(handle_, &second, second_done);
  Send(Build({.dest = kBroadcastMac}));
  Bytes got;
  ASSERT_TRUE(Received(got));
  EXPECT_EQ(View(got).source(), test::kDevMac);
  ASSERT_EQ(EventSystem::Current().WaitAny(&second_done, 1, 0, clock_), 0);
  EXPECT_EQ(FrameView(second.frameData.data(), second.frameLength).source(), kSecondMac);

  wire_.PacketRead(handle_, &record_, done_);
  Send(Build({.command = CMD_START, .dest = kSecondMac}));
  ASSERT_TRUE(Received(got));
  EXPECT_EQ(View(got).source(), kSecondMac);
  // The other device's zero count shows that the unicast never reached its start handling, not
  // just that it sent no reply.
  EXPECT_EQ(own.counters().received[static_cast<int>(Phase::kStart)], 1u);
  EXPECT_EQ(station_.Find(test::kDevMac)->counters().received[static_cast<int>(Phase::kStart)], 0u);
  EventSystem::Current().Close(second_done);
}

}  // namespace
}  // namespace qv
