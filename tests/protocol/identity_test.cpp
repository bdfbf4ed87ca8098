// The identity read on the virtual wire: the good reply, the frames it must not take, the
// silent device and the failed sends.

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
using test::LambdaStation;
using test::MakeFrame;
using test::TestDevice;
using test::WireRig;

// Each byte is the seed plus its position, so two records of different seeds differ at every
// position and a partly copied one is noticed.
IdentityRecord Record(uint8_t seed) {
  IdentityRecord r;
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<uint8_t>(seed + i);
  return r;
}

// A frameLength of 0 leaves the frame whole. Another value cuts the frame, while its header goes
// on announcing 56 bytes.
Frame IdentityReply(const MacAddress& from, const IdentityRecord& r, size_t frameLength = 0) {
  return MakeFrame(VirtualWire::kDefaultPortMac, from, Header{0, CMD_IDENTIFY, 0, 0, 0, 56},
                   {r.bytes.begin(), r.bytes.end()}, frameLength);
}

TEST(IdentityTest, TakesOnlyTheTargetsCompleteReply) {
  // The frames that must not be taken carry the other record where they carry one, so a wrong
  // choice shows in the caller's room.
  const IdentityRecord target = Record(1), other = Record(100);
  struct Case {
    const char* name;
    std::vector<Frame> replies;  // to the first query, 50 ms apart
    int expected;
    IdentityRecord record;
  };
  const Case cases[] = {
      {"the target's reply", {IdentityReply(kMacA, target)}, kIdentityOk, target},
      {"another device's reply first",
       {IdentityReply(kMacB, other), IdentityReply(kMacA, target)},
       kIdentityOk,
       target},
      {"a reply cut short, then the whole one",
       {IdentityReply(kMacA, other, 79), IdentityReply(kMacA, target)},
       kIdentityOk,
       target},
      {"a start acknowledgement first",
       {MakeFrame(VirtualWire::kDefaultPortMac, kMacA, Header{0, CMD_START, 0, 0, 0, 2}),
        IdentityReply(kMacA, target)},
       kIdentityOk,
       target},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    bool answered = false;
    LambdaStation device([&](const FrameView& f, VirtualWire& wire) {
      // Only the first query is answered, with the replies 50 and 100 ms after it. If the engine
      // dropped the good one, asking again would bring nothing.
      if (f.command() != CMD_IDENTIFY || answered) return;
      answered = true;
      uint32_t delay = 0;
      for (const Frame& r : c.replies) wire.Transmit(r.data(), r.size(), delay += 50);
    });
    rig.wire.Attach(&device);
    ProtocolEngine engine(rig.port, rig.clock);
    IdentityRecord room;
    EXPECT_EQ(engine.ReadIdentity(kMacA.data(), &room), c.expected);
    EXPECT_EQ(room, c.record);
    EXPECT_EQ(SessionState(engine).state, PS_DONE);
    // The unwanted frames before the good one neither end the read nor cause a second query.
    EXPECT_EQ(rig.SentOf(CMD_IDENTIFY).size(), 1u);
    rig.wire.Detach(&device);
  }
}

TEST(IdentityTest, ADiscoveryReplyStillQueuedIsTakenAsTheIdentity) {
  WireRig rig;
  const IdentityRecord r = Record(7);
  rig.Deliver(IdentityReply(kMacA, r));  // waiting in the port before the read starts
  ProtocolEngine engine(rig.port, rig.clock);
  IdentityRecord room;
  // No station is attached, so only the waiting frame can answer: starting a read does not empty
  // the port. Whoever reads an identity right after a discovery may get the reply to the
  // discovery.
  EXPECT_EQ(engine.ReadIdentity(kMacA.data(), &room), kIdentityOk);
  EXPECT_EQ(room, r);
}

TEST(IdentityTest, ASilentDeviceIsAsked60TimesInAboutAMinute) {
  WireRig rig;
  // Only replies that are cut short: dropped, so the device counts as silent.
  LambdaStation device([&](const FrameView& f, VirtualWire& wire) {
    Frame r = IdentityReply(kMacA, Record(3), 79);
    if (f.command() == CMD_IDENTIFY) wire.Transmit(r.data(), r.size(), 5);
  });
  rig.wire.Attach(&device);
  ProtocolEngine engine(rig.port, rig.clock);
  // Filled beforehand with a record unlike the one in the cut replies, so any write to it would
  // show.
  IdentityRecord room = Record(9);
  const uint32_t t0 = rig.clock.TickCount();
  EXPECT_EQ(engine.ReadIdentity(kMacA.data(), &room), kResultNoAnswer);
  EXPECT_EQ(room, Record(9)) << "nothing written";
  auto queries = rig.SentOf(CMD_IDENTIFY);
  ASSERT_EQ(queries.size(), 60u);
  for (size_t i = 1; i < queries.size(); ++i) {
    EXPECT_GT(queries[i].tick - queries[i - 1].tick, 990u);
    EXPECT_LT(queries[i].tick - queries[i - 1].tick, 1050u);
  }
  // There are 59 gaps between 60 queries, but the last query is waited for as well, which makes 60
  // intervals.
  const uint32_t took = rig.clock.TickCount() - t0;
  EXPECT_GT(took, 60u * 990);
  EXPECT_LT(took, 60u * 1050);
  EXPECT_EQ(SessionState(engine).state, PS_FAILED);
  EXPECT_EQ(SessionState(engine).result, kResultNoAnswer);
  // A session that has failed reports no further time-out.
  EXPECT_EQ(engine.CheckTimeout(), kTimeoutOk);
  rig.wire.Detach(&device);
}

// Each pass waits up to 10 ms, so a time-out is noticed by the first wait that ends more
// than a unit after the timer started; a re-sent query's timer starts when its pause ends.
// Paces of whole 10 ms keep the waits in step with the first query.
TEST(IdentityTest, ASilentDevicesQueriesAreATimeOutAndThePauseApart) {
  // The division is whole and one wait is added because the unit must be exceeded, not just
  // reached. With a unit of 1000 ms and waits of 10 ms this gives 1010.
  const uint32_t noticed = (kTimeoutUnitMs / kReceiveWaitMs + 1) * kReceiveWaitMs;
  for (uint32_t pace : {kDefaultSendPauseMs, 0u, 50u}) {
    SCOPED_TRACE(pace);
    WireRig rig;
    // Cut-short replies, inside the pause: dropped, yet they wake the session.
    LambdaStation device([&](const FrameView& f, VirtualWire& wire) {
      Frame r = IdentityReply(kMacA, Record(3), 79);
      if (f.command() == CMD_IDENTIFY) wire.Transmit(r.data(), r.size(), 5);
    });
    rig.wire.Attach(&device);
    ProtocolEngine engine(rig.port, rig.clock, {0, pace});
    IdentityRecord room;
    const uint32_t t0 = rig.clock.TickCount();
    EXPECT_EQ(engine.ReadIdentity(kMacA.data(), &room), kResultNoAnswer);
    const auto queries = rig.SentOf(CMD_IDENTIFY);
    ASSERT_EQ(queries.size(), static_cast<size_t>(kRetries));
    // The first query's timer was armed before it went out, its pause inside the unit.
    EXPECT_EQ(queries[1].tick - queries[0].tick, noticed);
    // Starts at 2 because the first gap, checked above, holds no added pause.
    for (size_t i = 2; i < queries.size(); ++i) {
      EXPECT_EQ(queries[i].tick - queries[i - 1].tick, noticed + pace) << "query " << i;
    }
    // The first wait has no pause added, the other kRetries - 1 do, the wait after the last query
    // included. With 1010 ms, 60 queries and a pace of 50 this is 1010 + 59 * 1060 = 63550 ms.
    EXPECT_EQ(rig.clock.TickCount() - t0, noticed + (kRetries - 1) * (noticed + pace));
    rig.wire.Detach(&device);
  }
}

TEST(IdentityTest, FailedQueriesGiveTheirCodes) {
  struct Case {
    int okSends;  // queries that go out before the sends fail
    int expected;
  };
  for (const Case& c : {Case{0, kIdentityFirstSendFailed}, Case{1, kIdentityResendFailed}}) {
    WireRig rig;
    // Lets the first query out and arms the failure for the next send. Nobody answers, so that
    // send is the repeat after the time-out.
    LambdaStation failAfter([&](const FrameView&, VirtualWire& wire) { wire.FailNextSends(1); });
    if (c.okSends) {
      rig.wire.Attach(&failAfter);
    } else {
      rig.wire.FailNextSends(1);
    }
    ProtocolEngine engine(rig.port, rig.clock);
    IdentityRecord room;
    EXPECT_EQ(engine.ReadIdentity(kMacA.data(), &room), c.expected);
    // A failed send leaves the state at PS_IDENTIFY, unlike a silent device, which ends in
    // PS_FAILED. The return code alone tells of it.
    EXPECT_EQ(SessionState(engine).state, PS_IDENTIFY);
    rig.wire.Detach(&failAfter);
  }
}

TEST(IdentityTest, HandleIdentityReplyRejectsForeignFrames) {
  ManualClock clock;
  PacketPort port(clock);
  ProtocolEngine engine(port, clock);
  // A reference into the engine: the test sets up the session by hand and calls the handler
  // directly, with no read started.
  ProtocolState& ps = SessionState(engine);
  IdentityRecord room;
  ps.targetMac = kMacA;
  ps.identityOut = &room;
  Frame otherType = IdentityReply(kMacA, Record(1));
  // Both type bytes become 0x88, which gives type 0x8888; the rest stays a good reply.
  otherType[kOffType] = otherType[kOffType + 1] = 0x88;
  struct Case {
    const char* name;
    uint8_t state;
    Frame frame;
    int expected;
    uint8_t after;
  };
  // kReplyRejected is for a frame too short for a header, of another type or from another source.
  // The target's own frame gives 0 even when it is cut short or comes in another state, so 0 does
  // not mean that an identity was taken: only the move to PS_DONE does.
  const Case cases[] = {
      {"shorter than a header", PS_IDENTIFY, Frame(20, 0), kReplyRejected, PS_IDENTIFY},
      {"other type", PS_IDENTIFY, otherType, kReplyRejected, PS_IDENTIFY},
      {"other source", PS_IDENTIFY, IdentityReply(kMacB, Record(1)), kReplyRejected, PS_IDENTIFY},
      {"cut short", PS_IDENTIFY, IdentityReply(kMacA, Record(1), 79), 0, PS_IDENTIFY},
      {"outside an identity read", PS_WRITE, IdentityReply(kMacA, Record(1)), 0, PS_WRITE},
      {"taken", PS_IDENTIFY, IdentityReply(kMacA, Record(1)), 0, PS_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, so no case depends on the state the one before it left.
    ps.state = c.state;
    EXPECT_EQ(engine.HandleIdentityReply(c.frame.data(), static_cast<uint32_t>(c.frame.size())),
              c.expected);
    EXPECT_EQ(ps.state, c.after);
  }
}

}  // namespace
}  // namespace qv
