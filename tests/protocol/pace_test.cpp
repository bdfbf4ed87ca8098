// The pause after each frame sent: no frame follows another within it, however the replies
// fall, and whole ticks do not cut it short on a clock finer than its ticks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "protocol/protocol_engine.h"
#include "protocol/upgrade_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/workflow/upgrade_on_road.h"

namespace qv {
namespace {

using test::kMacA;
using test::TempDir;
using test::TestDevice;
using test::WireRig;

// An upgrade on the road, on the manual clock, against devices whose replies come at once,
// inside the pause, as it ends, after it, twice, or now and then not at all.
TEST(PaceTest, NoFrameFollowsAnotherWithinThePause) {
  struct Case {
    const char* name;
    uint32_t delayMs;
    bool twice;
    int dropEvery;  // every n-th request unanswered (0: none)
  };
  const Case cases[] = {
      {"at once", 0, false, 0},     {"inside the pause", 7, false, 0},
      {"as it ends", 20, false, 0}, {"after it", 33, false, 0},
      {"twice", 5, true, 0},        {"some lost", 3, false, 7},
  };
  TempDir dir;
  const std::string path = dir.Write("img.bin", test::MakeUpgradeImage(8 * kMaxBlock));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice dev(kMacA, test::MakeRecord());
    dev.delayMs = c.delayMs;
    dev.twice = c.twice;
    int requests = 0;
    dev.tamper = [&](const FrameView&, test::Frame&) {
      return c.dropEvery == 0 || ++requests % c.dropEvery != 0;
    };
    rig.wire.Attach(&dev);
    test::NullDisplay display;
    EXPECT_EQ(test::UpgradeOnRoad(rig, kMacA, path, display).outcome, UpgradeOutcome::kDone);
    const auto sent = rig.wire.SentFrames();
    // The start, 8 writes, 8 verifies and the reset, and the re-sends of lost ones.
    EXPECT_EQ(sent.size() > 18u, c.dropEvery != 0);
    for (size_t i = 1; i < sent.size(); ++i) {
      EXPECT_GE(sent[i].tick - sent[i - 1].tick, kDefaultSendPauseMs) << "frame " << i;
    }
    rig.wire.Detach(&dev);
  }
}

// Microseconds of time that advance only when told, read as whole-millisecond ticks the
// way the system's tick count is.
class CoarseClock final : public Clock {
 public:
  explicit CoarseClock(uint64_t us) : us_(us) {}
  uint32_t TickCount() override { return static_cast<uint32_t>(us_ / 1000); }
  uint64_t MicroCount() override { return us_; }
  std::chrono::system_clock::time_point WallNow() override {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(us_));
  }
  void Sleep(uint32_t ms) override { us_ += uint64_t{ms} * 1000; }
  bool WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, uint32_t ms,
                 const std::function<bool()>& ready) override {
    if (!ready()) Sleep(ms);
    return ready();
  }
  void AdvanceUs(uint64_t us) { us_ += us; }

 private:
  uint64_t us_;
};

// The fake driver, noting when each frame reached the wire; a send takes `costUs` to return.
class TimedLink final : public PacketDriver {
 public:
  TimedLink(CoarseClock& clock, uint64_t costUs) : clock_(clock), costUs_(costUs) {}
  int32_t OpenAdapter(const std::string& name) override { return fake_.OpenAdapter(name); }
  void CloseAdapter(int32_t handle) override { fake_.CloseAdapter(handle); }
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    return fake_.MakeRequest(handle, request, done);
  }
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    sentUs.push_back(clock_.MicroCount());
    clock_.AdvanceUs(costUs_);
    return fake_.PacketSend(handle, frame, length, sent);
  }
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    fake_.PacketRead(handle, record, done);
  }
  std::string LastError() const override { return fake_.LastError(); }

  std::vector<uint64_t> sentUs;

 private:
  FakePacketDriver fake_;
  CoarseClock& clock_;
  uint64_t costUs_;
};

// Sends fall anywhere within a tick, and something (a reply) wakes the session during the
// pause at another point of a tick; the next frame still waits the whole pause.
TEST(PaceTest, WholeTicksDoNotCutThePauseShort) {
  struct Case {
    uint64_t sendAtUs;  // within the tick
    uint64_t costUs;    // how long the send takes to return
    uint64_t wakeUs;    // after the send returned
    bool alone;         // the session reads the port itself (else a dispatcher waits for it)
  };
  const Case cases[] = {
      {999, 0, 5001, false}, {999, 0, 5001, true}, {0, 0, 19999, false},   {400, 700, 18901, false},
      {1, 998, 3000, true},  {500, 0, 0, false},   {999, 0, 19000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "send at " << c.sendAtUs << " cost " << c.costUs << " wake "
                                    << c.wakeUs << (c.alone ? " alone" : ""));
    CoarseClock clock(5'000'000 + c.sendAtUs);
    TimedLink link(clock, c.costUs);
    ScopedPacketDriver scopedDriver(&link);
    PacketPort port(clock);
    ASSERT_NE(port.OpenAdapter("lab0"), -1);
    ASSERT_EQ(port.CreateRequestEvent(), kRequestEventOk);
    ProtocolEngine engine(port, clock);
    SessionState(engine).targetMac = kMacA;
    ASSERT_EQ(engine.SendIdentify(), kSenderOk);
    clock.AdvanceUs(c.wakeUs);
    if (c.alone) {
      engine.ReceiveFrame();
    } else {
      while (engine.Paced()) clock.Sleep(engine.MsUntilDue());
    }
    ASSERT_EQ(engine.SendIdentify(), kSenderOk);
    ASSERT_EQ(link.sentUs.size(), 2u);
    const uint64_t gap = link.sentUs[1] - link.sentUs[0];
    const uint64_t pause = uint64_t{kDefaultSendPauseMs} * 1000;
    EXPECT_GE(gap, c.costUs + pause);
    EXPECT_LT(gap, c.costUs + pause + 1000) << "no whole tick more than the pause";
    port.ClosePort();
    port.CloseRequestEvent();
  }
}

}  // namespace
}  // namespace qv
