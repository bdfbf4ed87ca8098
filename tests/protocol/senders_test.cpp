/*
 * Checks what the protocol engine's senders put on the wire, byte for byte, and what they return
 * and leave behind when a send fails. Expected frames are built independently of the engine and
 * tied to sender calls in one table, which the tests run against a fake driver and a virtual wire.
 * The later tests add time: a send returns at once, and the pause it starts is slept out in the
 * session's next ReceiveFrame. Each session must therefore be prepared, and its port opened,
 * before a sender is called, and timing is read from a manual clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"
#include "sim/virtual_wire.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/support/faulty_events.h"

namespace qv {
namespace {

constexpr MacAddress kTarget = {0x0A, 0x4D, 0x71, 0x01, 0x02, 0x03};
// The two bytes of each value differ, so a field written high byte first, or left out, shows up in
// the comparison.
constexpr uint16_t kSeq = 0x1234, kDevOffset = 0x0200, kDevSegment = 0x1000;

// A frame as it must appear on the wire, written field by field.
struct WireFrame {
  MacAddress dest;
  uint16_t command = 0, seq = 0, offset = 0, segment = 0, length = 0;
  std::vector<uint8_t> data;
  // Short frames are 64 bytes: the 24-byte header and 40 zero bytes.
  size_t total = 64;
};

// The default sequence number of 0 is itself an expectation: discover, identify and reset go out
// with 0 although the prepared session holds kSeq.
WireFrame Short(const MacAddress& dest, uint16_t command, uint16_t seq = 0) {
  WireFrame s;
  s.dest = dest;
  s.command = command;
  s.seq = seq;
  return s;
}

// Expects the device address and sequence number of PrepareSession, so the constants here and
// there must change together.
WireFrame Block(uint16_t command, const std::vector<uint8_t>& data) {
  WireFrame s = Short(kTarget, command, kSeq);
  s.offset = kDevOffset;
  s.segment = kDevSegment;
  s.length = static_cast<uint16_t>(data.size());
  s.data = data;
  // A block frame ends with its data: 512 bytes give 536 and 488 give 512. Nothing pads it here,
  // so a block under 40 bytes would come out shorter than a short frame.
  s.total = 24 + data.size();
  return s;
}

// Lays out the header by hand instead of using the engine's code, so a mistake there cannot hide
// in the expectation. The vector starts zeroed, which makes unused fields and padding part of what
// is compared. The total must be at least 24 plus the data size, or the last copy would run past
// the end.
std::vector<uint8_t> Build(const WireFrame& s, const MacAddress& source, uint16_t mode) {
  std::vector<uint8_t> f(s.total, 0);
  // Low byte first: kSeq, 0x1234, is stored as 0x34 at offset 16 and 0x12 at offset 17.
  auto le = [&f](size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::copy(s.dest.begin(), s.dest.end(), f.begin());
  std::copy(source.begin(), source.end(), f.begin() + 6);
  // Both type bytes are the same, so byte order does not matter: mode 1 gives 0x8888, mode 0 gives
  // 0x0000.
  f[12] = f[13] = mode == 1 ? 0x88 : 0x00;
  le(14, s.command);
  le(16, s.seq);
  le(18, s.offset);
  le(20, s.segment);
  le(22, s.length);
  std::copy(s.data.begin(), s.data.end(), f.begin() + 24);
  return f;
}

// Bytes run 1, 14, 27 and so on, modulo 256. As 13 is odd, each byte value occurs once before the
// pattern repeats after 256 bytes.
std::vector<uint8_t> Image(size_t n) {
  std::vector<uint8_t> img(n);
  for (size_t i = 0; i < n; ++i) img[i] = static_cast<uint8_t>(i * 13 + 1);
  return img;
}

// Gives the fields recognisable values so that a sender changing one is noticed. The 17 retries
// differ from the 60 that ArmTimer sets, so a sender that armed the timer would be caught.
void PrepareSession(ProtocolState& ps) {
  ps.state = PS_WRITE;
  ps.targetMac = kTarget;
  ps.seq = kSeq;
  ps.devOffset = kDevOffset;
  ps.devSegment = kDevSegment;
  ps.filePos = 512;
  ps.fileSize = 1000;
  ps.retriesLeft = 17;
}

// Compares field by field, so a field added to ProtocolState is checked only once it is listed
// here. The transmit buffer is left out because sending rewrites it.
void ExpectSameExceptTxFrame(const ProtocolState& a, const ProtocolState& b) {
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.targetMac, b.targetMac);
  EXPECT_EQ(a.seq, b.seq);
  EXPECT_EQ(a.devOffset, b.devOffset);
  EXPECT_EQ(a.devSegment, b.devSegment);
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.identityOut, b.identityOut);
  EXPECT_EQ(a.imageFile, b.imageFile);
  EXPECT_EQ(a.filePos, b.filePos);
  EXPECT_EQ(a.fileSize, b.fileSize);
  EXPECT_EQ(a.timerStart, b.timerStart);
  EXPECT_EQ(a.timeoutSecs, b.timeoutSecs);
  EXPECT_EQ(a.retriesLeft, b.retriesLeft);
}

using Sender = std::function<int(ProtocolEngine&)>;

// The static vector is built once and never resized, so the block pointers taken from it stay
// valid in the sender lambdas, which capture nothing.
const std::vector<uint8_t>& TheImage() {
  static const std::vector<uint8_t> img = Image(1000);
  return img;
}
const uint8_t* FirstBlock() { return TheImage().data(); }
const uint8_t* LastBlock() { return TheImage().data() + 512; }  // 488 bytes

struct SenderCase {
  const char* name;
  Sender send;
  WireFrame expected;
};

// Pairs each sender with the frame it must produce in a session set up by PrepareSession. The
// expected data is copied out of the image, while the senders get pointers into it. The 1000-byte
// image splits into a full block of 512 and a last one of 488.
std::vector<SenderCase> SenderCases() {
  const std::vector<uint8_t> first(FirstBlock(), FirstBlock() + 512);
  const std::vector<uint8_t> last(LastBlock(), LastBlock() + 488);
  return {
      {"discover", [](ProtocolEngine& e) { return e.SendDiscover(); },
       Short(kBroadcastMac, CMD_IDENTIFY)},
      {"identify", [](ProtocolEngine& e) { return e.SendIdentify(); },
       Short(kTarget, CMD_IDENTIFY)},
      {"start", [](ProtocolEngine& e) { return e.SendStart(); }, Short(kTarget, CMD_START, kSeq)},
      {"reset", [](ProtocolEngine& e) { return e.SendReset(); }, Short(kTarget, CMD_RESET)},
      {"write, full block", [](ProtocolEngine& e) { return e.SendWriteBlock(FirstBlock(), 512); },
       Block(CMD_WRITE, first)},
      {"write, last 488 bytes of 1000",
       [](ProtocolEngine& e) { return e.SendWriteBlock(LastBlock(), 488); },
       Block(CMD_WRITE, last)},
      {"verify, last 488 bytes of 1000",
       [](ProtocolEngine& e) { return e.SendVerifyBlock(LastBlock(), 488); },
       Block(CMD_VERIFY, last)},
  };
}

// Member order matters: the fake driver is installed before the port is constructed, the engine
// needs the port, and ps_ refers to state inside the engine. Reception is not started, so these
// tests look only at the sending side.
class SendersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(port_.OpenAdapter("fake0"), -1);
    ASSERT_EQ(port_.CreateRequestEvent(), kRequestEventOk);
    PrepareSession(ps_);
  }

  ManualClock clock_;
  FakePacketDriver driver_;
  ScopedPacketDriver scoped_driver_{&driver_};
  PacketPort port_{clock_};
  ProtocolEngine engine_{port_, clock_};
  ProtocolState& ps_ = SessionState(engine_);
};

TEST_F(SendersTest, EveryFrameOnTheWireInBothTypeModes) {
  for (uint16_t mode : {0, 1}) {
    for (const SenderCase& c : SenderCases()) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
      SessionTypeMode(engine_) = mode;
      // If the sender did not clear the buffer, 0xAA would show up in the padding or unused
      // fields, where Build expects zeros.
      ps_.txFrame.fill(0xAA);  // what a previous frame left behind
      // Copied after the fill and just before the send, so any difference found later comes from
      // the sender.
      const ProtocolState before = ps_;
      size_t sentBefore = driver_.Sent().size();

      ASSERT_EQ(c.send(engine_), kSenderOk);
      auto sent = driver_.Sent();
      ASSERT_EQ(sent.size(), sentBefore + 1);
      EXPECT_EQ(sent.back(), Build(c.expected, FakePacketDriver::kDefaultOwnMac, mode));
      ExpectSameExceptTxFrame(ps_, before);
    }
  }
}

// A frame the link refused is lost on the wire, so the session goes on as if it had been
// sent; only a search's broadcast, which nothing would send again, reports the failure.
TEST_F(SendersTest, FailuresSendNothingOrReportTheFailedSend) {
  // The attempt count tells a failure before the driver was called (0) from one the driver itself
  // gave (1).
  struct Failure {
    const char* name;
    std::function<void(FakePacketDriver&)> script;
    int expected;
    int expectedForBroadcast;
    int expectedAttempts;
  };
  const Failure failures[] = {
      {"own address unknown", [](FakePacketDriver& d) { d.FailRequest(kOid8023CurrentAddress); },
       kSenderNoOwnMac, kSenderNoOwnMac, 0},
      {"send fails", [](FakePacketDriver& d) { d.FailSends(FakePacketDriver::kAlways); },
       kSenderSendFailed, kSenderSendFailed, 1},
      {"link refuses",
       [](FakePacketDriver& d) { d.FailSends(FakePacketDriver::kAlways, kPacketSendLinkFault); },
       kSenderOk, kSenderSendFailed, 1},
  };
  for (const Failure& f : failures) {
    for (const SenderCase& c : SenderCases()) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      // The driver is shared by all rounds and kAlways does not run out, so the previous script is
      // undone before the next is applied.
      driver_.ClearRequestFailures();
      driver_.FailSends(0);
      f.script(driver_);
      int attemptsBefore = driver_.SendAttempts();
      const bool broadcast = c.expected.dest == kBroadcastMac;
      EXPECT_EQ(c.send(engine_), broadcast ? f.expectedForBroadcast : f.expected);
      EXPECT_EQ(driver_.SendAttempts() - attemptsBefore, f.expectedAttempts);
      // Must hold even where the result is kSenderOk: a refused frame was attempted but never
      // recorded as sent.
      EXPECT_TRUE(driver_.Sent().empty());
    }
  }
}

// The bounds are checked before the driver is involved, hence no attempts at all. The 600-byte
// buffer keeps a length of 513 inside valid memory, so a missing check would fail the expectation
// rather than read out of bounds.
TEST_F(SendersTest, BlocksOutsideOneTo512BytesAreRefused) {
  const auto img = Image(600);
  struct Case {
    const uint8_t* data;
    int n;
  };
  const Case cases[] = {{img.data(), 0}, {img.data(), -1}, {img.data(), 513}, {nullptr, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(engine_.SendWriteBlock(c.data, c.n), kSenderSendFailed);
    EXPECT_EQ(engine_.SendVerifyBlock(c.data, c.n), kSenderSendFailed);
  }
  EXPECT_EQ(driver_.SendAttempts(), 0);
}

TEST_F(SendersTest, ABlockResentFromTheTransmitBufferSurvivesTheClear) {
  const auto img = Image(100);
  uint8_t* tx = ps_.txFrame.data();
  // Offset 24 is where the frame's data goes, so source and destination are the same bytes. A
  // sender that cleared the buffer before saving the block would send 100 zeros.
  std::copy(img.begin(), img.end(), tx + 24);
  ASSERT_EQ(engine_.SendWriteBlock(tx + 24, 100), kSenderOk);
  EXPECT_EQ(driver_.Sent().back(),
            Build(Block(CMD_WRITE, img), FakePacketDriver::kDefaultOwnMac, 0));
}

// The pace follows every frame handed to the driver, failed and refused ones included, and
// is the session's: the port's send returns at once. Without reception the session sleeps
// it out in its next ReceiveFrame, which then returns at once.
TEST(SessionPaceTest, EveryFrameHandedToTheDriverIsFollowedByThePace) {
  using Script = std::function<void(FakePacketDriver&, FaultyEvents&)>;
  // A pause is expected exactly where the driver was reached: the cases with 0 attempts, with no
  // adapter or a failed send event, expect a pause of 0.
  struct Case {
    const char* name;
    bool open;
    Script script;
    uint32_t pace;  // the session's; 0: the default
    int expected;   // the port's result
    uint32_t expectedPause;
    int expectedAttempts;
  };
  const Script none = [](FakePacketDriver&, FaultyEvents&) {};
  const Case cases[] = {
      {"sent", true, none, 0, kSendOk, 20, 1},
      {"driver fails", true, [](FakePacketDriver& d, FaultyEvents&) { d.FailSends(1); }, 0,
       kSendFailed, 20, 1},
      {"link refuses", true,
       [](FakePacketDriver& d, FaultyEvents&) { d.FailSends(1, kPacketSendLinkFault); }, 0,
       kSendLinkFault, 20, 1},
      {"no adapter", false, none, 0, kSendFailed, 0, 0},
      {"send event not made", true, [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(); },
       0, kSendEventFailed, 0, 0},
      {"send event not reset", true, [](FakePacketDriver&, FaultyEvents& e) { e.FailNextReset(); },
       0, kSendEventResetFailed, 0, 0},
      {"another pace for the session", true, none, 3, kSendOk, 3, 1},
  };
  const std::vector<uint8_t> frame = Image(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    FakePacketDriver driver;
    ScopedPacketDriver scopedDriver(&driver);
    FaultyEvents events;
    ScopedEventSystem scopedEvents(&events);
    PacketPort port(clock);
    if (c.open) {
      ASSERT_NE(port.OpenAdapter("fake0"), -1);
      ASSERT_EQ(port.CreateRequestEvent(), kRequestEventOk);
    }
    c.script(driver, events);

    // The port itself never waits.
    uint32_t before = clock.TickCount();
    EXPECT_EQ(port.SendFrame(frame.data(), static_cast<uint32_t>(frame.size())), c.expected);
    EXPECT_EQ(clock.TickCount(), before);
    // Failed and refused frames are not counted, although they do start a session's pace.
    EXPECT_EQ(port.FramesSent(), c.expected == kSendOk ? 1u : 0u);
    if (c.expected == kSendOk) {
      ASSERT_EQ(driver.Sent().size(), 1u);
      EXPECT_EQ(driver.Sent()[0], frame);
    }

    // The same send made by a session starts its pace.
    ProtocolEngine engine(port, clock, {0, c.pace ? c.pace : kDefaultSendPauseMs});
    PrepareSession(SessionState(engine));
    // The scripted faults are used up by one failure, and the port's own send above took it, so
    // the script is run again for the session's send.
    c.script(driver, events);
    const int live = events.LiveEvents();
    const int attemptsBefore = driver.SendAttempts();
    before = clock.TickCount();
    engine.SendIdentify();
    EXPECT_EQ(clock.TickCount(), before) << "the sender does not wait";
    EXPECT_EQ(driver.SendAttempts() - attemptsBefore, c.expectedAttempts);
    EXPECT_EQ(events.LiveEvents(), live) << "the send event must be closed";
    EXPECT_EQ(engine.Paced(), c.expectedPause > 0);
    // With no reception started there is nothing to wait for beyond the pause, so the clock moves
    // by exactly 20 ms, 3 ms with the session's own pace, or not at all.
    EXPECT_EQ(engine.ReceiveFrame(), 0u);
    EXPECT_EQ(clock.TickCount() - before, c.expectedPause);
    EXPECT_FALSE(engine.Paced());
  }
}

// The timer starts at the clock's current tick, and the time-out is stored as given, not converted
// to ticks.
TEST(ArmTimerTest, StartsTheTimerNowWithSixtyRetries) {
  ManualClock clock(123456);
  ProtocolState ps;
  ArmTimer(ps, 3, clock);
  EXPECT_EQ(ps.timerStart, 123456u);
  EXPECT_EQ(ps.timeoutSecs, 3);
  EXPECT_EQ(ps.retriesLeft, 60);
}

// A station that answers every command addressed to it with a short status reply.
class EchoStation : public WireStation {
 public:
  void OnFrame(const uint8_t* frame, size_t length, VirtualWire& wire) override {
    // The copies below read up to byte 17, so a frame shorter than the header is ignored. The
    // destination is not looked at, which lets the broadcast discover get an answer too.
    if (length < 24) return;
    // A 24-byte header and two status bytes, left at 0. The 2 stored at offset 22 is the low byte
    // of the length field.
    std::vector<uint8_t> reply(26, 0);
    std::copy(frame + 6, frame + 12, reply.begin());  // back to the sender
    std::copy(kTarget.begin(), kTarget.end(), reply.begin() + 6);
    std::copy(frame + 12, frame + 18, reply.begin() + 12);  // type, command, seq
    reply[22] = 2;
    wire.Transmit(reply.data(), reply.size(), /*delayMs=*/5);
  }
};

TEST(SendersOnTheWireTest, FramesReachTheWireAndRepliesComeBack) {
  ManualClock clock;
  VirtualWire wire(clock);
  ScopedPacketDriver scoped_driver(&wire);
  EchoStation station;
  wire.Attach(&station);
  PacketPort port(clock);
  ASSERT_NE(port.OpenAdapter(std::string("\\Device\\") + VirtualWire::kAdapterName), -1);
  ASSERT_EQ(port.CreateRequestEvent(), kRequestEventOk);
  ASSERT_EQ(port.StartReception(), kReceptionOk);

  ProtocolEngine engine(port, clock);
  PrepareSession(SessionState(engine));
  SessionTypeMode(engine) = 1;
  auto cases = SenderCases();
  for (const SenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.send(engine), kSenderOk);
    // Takes in the echo and sleeps out the pause, so the next sender is called when its frame is
    // due.
    uint32_t n = engine.ReceiveFrame();
    ASSERT_EQ(n, 26u);
    FrameView reply(engine.Frame(), n);
    EXPECT_EQ(reply.type(), 0x8888);
    EXPECT_EQ(reply.command(), c.expected.command);
    EXPECT_EQ(reply.seq(), c.expected.seq);
  }
  auto sent = wire.SentFrames();
  ASSERT_EQ(sent.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(sent[i].bytes, Build(cases[i].expected, wire.PortMac(), 1));
    // The echo arrives 5 ms after the send, within the 20 ms pause; nothing else waits.
    if (i > 0) {
      EXPECT_EQ(sent[i].tick - sent[i - 1].tick, kDefaultSendPauseMs);
    }
  }
  EXPECT_EQ(port.FramesSent(), cases.size());
  port.ClosePort();
  port.CloseRequestEvent();
  // Declared after the wire, the station is destroyed before it, so it is detached while it still
  // exists.
  wire.Detach(&station);
}

// On the wire: a failed and a refused frame each cost the session its pace, as a frame that
// went out does. Nothing answers, so each ReceiveFrame is the pace and one empty wait.
TEST(SendersOnTheWireTest, FailedAndRefusedFramesArePacedLikeSentOnes) {
  test::WireRig rig;
  ProtocolEngine engine(rig.port, rig.clock);
  PrepareSession(SessionState(engine));
  ASSERT_EQ(engine.SendIdentify(), kSenderOk);
  EXPECT_EQ(engine.ReceiveFrame(), 0u);
  rig.wire.FailNextSends(1);
  EXPECT_EQ(engine.SendIdentify(), kSenderSendFailed);
  EXPECT_EQ(engine.ReceiveFrame(), 0u);
  rig.link.RefuseSends(1);
  EXPECT_EQ(engine.SendIdentify(), kSenderOk) << "a refused frame counts as lost";
  EXPECT_EQ(engine.ReceiveFrame(), 0u);
  ASSERT_EQ(engine.SendIdentify(), kSenderOk);
  auto sent = rig.wire.SentFrames();
  ASSERT_EQ(sent.size(), 2u);
  // Only the first and last frames are recorded. Between them lie three ReceiveFrame calls, after
  // the sent, the failed and the refused frame, each costing one pause and one empty wait. Had
  // either unsent frame skipped its pace, the gap would be one pause shorter.
  EXPECT_EQ(sent[1].tick - sent[0].tick, 3 * (kDefaultSendPauseMs + kReceiveWaitMs));
}

}  // namespace
}  // namespace qv
