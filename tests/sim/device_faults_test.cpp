// Each fault option's visible effect on the replies, as a table of request sequences.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/emulated_device.h"
#include "tests/image/image_builders.h"
#include "tests/sim/sim_frames.h"

namespace qv {
namespace {

using test::Build;
using test::Bytes;
using test::Req;
using test::View;

// Sequence number of the start request; block k then uses kSeq + 1 + k.
constexpr uint16_t kSeq = 0x0100;
constexpr uint16_t kSegment = 0x1000;

// Each block has its own fill byte, 0x40 for block 0 and 0x41 for block 1, so a block stored in
// the wrong place shows up in a comparison.
Bytes Data(uint32_t block) { return Bytes(kMaxBlock, static_cast<uint8_t>(0x40 + block)); }

Req S() { return {.command = CMD_START, .seq = kSeq}; }
// Write request for block k. Segments count 16-byte units, so a step of 32 moves on by one full
// block of 512 bytes: block 2 has sequence 0x0103 and segment 0x1040.
Req W(uint16_t k) {
  return {.command = CMD_WRITE,
          .seq = static_cast<uint16_t>(kSeq + 1 + k),
          .segment = static_cast<uint16_t>(kSegment + 32 * k),
          .data = Data(k)};
}
// Differs from the write of the same block in its command alone, so it carries the same sequence
// number, segment and data.
Req V(uint16_t k) {
  Req r = W(k);
  r.command = CMD_VERIFY;
  return r;
}
Req R() { return {.command = CMD_RESET}; }
Req I() { return {.command = CMD_IDENTIFY}; }

// What the tool would see of the replies to one request.
struct Seen {
  // Zero copies means no reply, and then the other fields keep their zeros, which makes the value
  // equal to kNone.
  size_t copies = 0;
  uint32_t delay = 0;
  uint16_t command = 0, status = 0, seq = 0, segment = 0, length = 0;
  // The defaulted comparison takes in new fields by itself; the printer below has to be extended
  // by hand.
  bool operator==(const Seen&) const = default;
};
// Lets a failed comparison print both sides. Sequence and segment are in hex, and the stream is
// set back to decimal for the length.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{copies " << s.copies << " delay " << s.delay << " cmd " << s.command << " status "
            << s.status << " seq " << std::hex << s.seq << " seg " << s.segment << std::dec
            << " len " << s.length << "}";
}

Seen Observe(EmulatedDevice& dev, const Req& r) {
  std::vector<Reply> replies = dev.HandleFrame(Build(r));
  Seen s;
  s.copies = replies.size();
  // Without a reply there is no frame to view, so the zeroed fields are returned as they are.
  if (replies.empty()) return s;
  // Copies must match byte for byte; their delays are not compared, and the first one's is
  // reported.
  for (const Reply& other : replies) EXPECT_EQ(other.bytes, replies[0].bytes);
  FrameView v = View(replies[0].bytes);
  s.delay = replies[0].delayMs;
  s.command = v.command();
  // An identity reply has its record where an acknowledgement has its status, so those bytes must
  // not be read as one.
  s.status = r.command == CMD_IDENTIFY ? 0 : v.status();
  s.seq = v.seq();
  s.segment = v.segment();
  s.length = v.dataLength();
  return s;
}

// The reply a faultless device gives to `r`, changed by `edit`.
Seen Normal(const Req& r, void (*edit)(Seen&) = nullptr) {
  // Values in field order: one copy, no delay, the request's command, status 0, sequence 0,
  // segment 0, and the 2 data bytes that hold a status.
  Seen s{1, 0, r.command, 0, 0, 0, 2};
  if (r.command == CMD_WRITE || r.command == CMD_VERIFY) {
    s.seq = r.seq;
    s.segment = r.segment;
  } else if (r.command == CMD_START) {
    // A start acknowledgement repeats the sequence number but leaves the segment at 0.
    s.seq = r.seq;
  } else {
    // Neither of these replies echoes the sequence number, and the reset acknowledgement declares
    // no data at all.
    s.length = r.command == CMD_IDENTIFY ? kIdentitySize : 0;
  }
  // Runs last, so an edit can change a value that was worked out above, for example by flipping
  // one bit of it.
  if (edit) edit(s);
  return s;
}
Seen With(Seen s, uint32_t delay) {
  s.delay = delay;
  return s;
}
// A refusal differs from the normal reply in its status alone; the echoed fields must still be
// right.
Seen Status(const Req& r, uint16_t status) {
  Seen s = Normal(r);
  s.status = status;
  return s;
}
const Seen kNone{};

struct Case {
  std::string name;
  DeviceFaults faults;
  std::vector<Req> requests;
  // One entry for each request, at the same index.
  std::vector<Seen> expected;
};

// The requests of a row go to one device in order, so its session and flash carry over from one
// request to the next.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](std::string name, DeviceFaults f, std::vector<Req> reqs, std::vector<Seen> exp) {
    cases.push_back({std::move(name), std::move(f), std::move(reqs), std::move(exp)});
  };
  add("none", {}, {I(), S(), W(0), V(0), R()},
      {Normal(I()), Normal(S()), Normal(W(0)), Normal(V(0)), Normal(R())});
  add("latency", {.latencyMs = 5}, {I(), S(), W(0), R()},
      {With(Normal(I()), 5), With(Normal(S()), 5), With(Normal(W(0)), 5), With(Normal(R()), 5)});
  // The first write costs 5 + 300 = 305 ms. Writing block 0 again in the same session costs 5, and
  // a new start brings the erase delay back.
  add("erase delay on the first write of each session", {.latencyMs = 5, .eraseDelayMs = 300},
      {S(), W(0), W(1), W(0), S(), W(0)},
      {With(Normal(S()), 5), With(Normal(W(0)), 305), With(Normal(W(1)), 5), With(Normal(W(0)), 5),
       With(Normal(S()), 5), With(Normal(W(0)), 305)});
  add("refused start", {.refuseStart = 0x33}, {S()}, {Status(S(), 0x33)});
  // Block 2 is refused on both tries, so the refusal does not wear off. The mismatch on its verify
  // shows that the data never reached the flash, while block 1 is intact.
  add("refused write block, not stored", {.refuseWrite = BlockRefusal{2, 5}},
      {S(), W(0), W(1), W(2), W(2), V(1), V(2)},
      {Normal(S()), Normal(W(0)), Normal(W(1)), Status(W(2), 5), Status(W(2), 5), Normal(V(1)),
       Status(V(2), kVerifyMismatchStatus)});
  add("refused verify block", {.refuseVerify = BlockRefusal{1, 7}}, {S(), W(0), W(1), V(0), V(1)},
      {Normal(S()), Normal(W(0)), Normal(W(1)), Normal(V(0)), Status(V(1), 7)});
  add("refused reset", {.refuseReset = 9}, {R()}, {Status(R(), 9)});
  // Identify comes before write in the phase order, so it is answered even after the unanswered
  // reset.
  add("silent from write on", {.silentPhases = PhasesFrom(Phase::kWrite)},
      {I(), S(), W(0), V(0), R(), I()},
      {Normal(I()), Normal(S()), kNone, kNone, kNone, Normal(I())});
  add("silent in verify only", {.silentPhases = PhaseBit(Phase::kVerify)},
      {S(), W(0), V(0), V(0), R()}, {Normal(S()), Normal(W(0)), kNone, kNone, Normal(R())});
  add("silent from identify on", {.silentPhases = PhasesFrom(Phase::kIdentify)}, {I(), S(), R()},
      {kNone, kNone, kNone});
  // The mask is XORed into the field: 0x0100 becomes 0x0101. A count of 1 spends the fault on the
  // first reply, so the second start gets a normal one.
  add("wrong seq on the first start ack",
      {.corruptions = {{Phase::kStart, ReplyField::kSeq, 0x0001, 1}}}, {S(), S()},
      {Normal(S(), [](Seen& s) { s.seq ^= 1; }), Normal(S())});
  // A count of -1 keeps the fault going for both writes; the verify belongs to another phase and
  // is untouched.
  add("wrong segment on every write ack",
      {.corruptions = {{Phase::kWrite, ReplyField::kSegment, 0x0001, -1}}}, {S(), W(0), W(1), V(0)},
      {Normal(S()), Normal(W(0), [](Seen& s) { s.segment ^= 1; }),
       Normal(W(1), [](Seen& s) { s.segment ^= 1; }), Normal(V(0))});
  add("length 2 on the reset ack", {.corruptions = {{Phase::kReset, ReplyField::kLength, 2, -1}}},
      {R()}, {Normal(R(), [](Seen& s) { s.length = 2; })});
  add("command 1 on the identity reply",
      {.corruptions = {{Phase::kIdentify, ReplyField::kCommand, 1, -1}}}, {I()},
      {Normal(I(), [](Seen& s) { s.command = CMD_START; })});
  add("every ack twice, the identity reply once", {.ackTwice = true}, {I(), S(), W(0), V(0), R()},
      {Normal(I()), Normal(S(), [](Seen& s) { s.copies = 2; }),
       Normal(W(0), [](Seen& s) { s.copies = 2; }), Normal(V(0), [](Seen& s) { s.copies = 2; }),
       Normal(R(), [](Seen& s) { s.copies = 2; })});
  return cases;
}

TEST(DeviceFaults, EachFaultShowsInTheReplies) {
  for (const Case& c : Cases()) {
    DeviceConfig config;
    config.mac = test::kDevMac;
    config.faults = c.faults;
    ManualClock clock;
    EmulatedDevice dev(config, clock);
    // Stops the test before the loop below could index past the end of the expected replies.
    ASSERT_EQ(c.requests.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.requests.size(); ++i) {
      EXPECT_EQ(Observe(dev, c.requests[i]), c.expected[i]) << c.name << ", request " << i;
    }
  }
}

// The type is not among the fields of Seen, so it is checked here on the raw frame: 0x8888 XOR
// 0x8888 gives 0.
TEST(DeviceFaults, WrongTypeFieldOnTheReply) {
  DeviceConfig config;
  config.mac = test::kDevMac;
  config.faults.corruptions = {{Phase::kIdentify, ReplyField::kType, 0x8888, -1}};
  ManualClock clock;
  EmulatedDevice dev(config, clock);
  std::vector<Reply> r = dev.HandleFrame(Build({.type = 0x8888}));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(View(r[0].bytes).type(), 0x0000);
}

// Which of `n` identity queries got an answer.
std::vector<bool> Answered(DeviceFaults faults, int n) {
  DeviceConfig config;
  config.mac = test::kDevMac;
  config.faults = faults;
  ManualClock clock;
  // A new device for each call, so the random sequence starts afresh from the seed and two calls
  // can be compared.
  EmulatedDevice dev(config, clock);
  std::vector<bool> out;
  for (int i = 0; i < n; ++i) out.push_back(!dev.HandleFrame(Build(I())).empty());
  return out;
}

TEST(DeviceFaults, SeededLossRepeatsAndHoldsItsShare) {
  struct Case {
    double in, out;
  } cases[] = {{0.1, 0.0}, {0.0, 0.1}, {0.05, 0.05}, {0.3, 0.3}};
  for (const Case& c : cases) {
    DeviceFaults f{.lossIn = c.in, .lossOut = c.out, .seed = 42};
    std::vector<bool> first = Answered(f, 2000);
    EXPECT_EQ(Answered(f, 2000), first) << c.in << "/" << c.out;
    f.seed = 43;
    // Another seed must lose other queries; otherwise the seed would have no effect.
    EXPECT_NE(Answered(f, 2000), first) << c.in << "/" << c.out;
    double kept = static_cast<double>(std::count(first.begin(), first.end(), true)) / 2000;
    // A query counts as answered when it survives both directions: with 0.3 each way, 0.7 * 0.7 =
    // 0.49, or about 980 of 2000.
    double expected = (1 - c.in) * (1 - c.out);
    // The margin is 60 queries in 2000. The seed is fixed, so the outcome is the same on each run.
    EXPECT_NEAR(kept, expected, 0.03) << c.in << "/" << c.out;
  }
  EXPECT_EQ(Answered({.lossIn = 1.0}, 10), std::vector<bool>(10, false));
  EXPECT_EQ(Answered({.lossOut = 1.0}, 10), std::vector<bool>(10, false));
}

TEST(DeviceFaults, LossInSkipsTheWriteWhileLossOutOnlyDropsTheAck) {
  for (bool inbound : {true, false}) {
    DeviceConfig config;
    config.mac = test::kDevMac;
    ManualClock clock;
    EmulatedDevice dev(config, clock);
    // The start goes through before the loss is switched on, so only the write below is affected.
    dev.HandleFrame(Build(S()));
    (inbound ? dev.faults().lossIn : dev.faults().lossOut) = 1.0;
    EXPECT_TRUE(dev.HandleFrame(Build(W(0))).empty());
    // Both losses look alike to the sender. The flash tells them apart: a request lost on the way
    // in was never carried out.
    EXPECT_EQ(dev.flash().Empty(), inbound);
    EXPECT_EQ(inbound ? dev.counters().lostIn : dev.counters().lostOut, 1u);
  }
}

// The windows in which a device is off, on the manual clock: each request at its time.
TEST(DeviceFaults, BootingAndPowerCutIgnoreEverythingForTheirTimeOnly) {
  struct Step {
    uint32_t atMs;  // since the case began
    Req request;
    Seen expected;
  };
  struct TimedCase {
    std::string name;
    DeviceFaults faults;
    std::vector<Step> steps;
  };
  // An off window includes its first millisecond and excludes its end: after a reset at 0 with
  // 3000 ms of boot time, 2999 gets no reply and 3000 does. An accepted reset is itself
  // acknowledged, but the request that sets off a power cut is not.
  const TimedCase cases[] = {
      {"booting 3 s after an accepted reset",
       {.bootMs = 3000},
       {{0, S(), Normal(S())},
        {0, W(0), Normal(W(0))},
        {0, R(), Normal(R())},
        {0, I(), kNone},
        {2999, I(), kNone},
        {3000, I(), Normal(I())},
        {3000, S(), Normal(S())}}},
      {"no boot after a refused reset",
       {.refuseReset = 9, .bootMs = 3000},
       {{0, R(), Status(R(), 9)}, {1, I(), Normal(I())}}},
      {"power cut at write block 1 for 5 s",
       {.powerCut = PowerCut{Phase::kWrite, 1, 5000}},
       {{0, S(), Normal(S())},
        {0, W(0), Normal(W(0))},
        {0, W(1), kNone},
        {4999, W(1), kNone},
        {4999, I(), kNone},
        // Back with no session: the blocks of the lost one are refused, the rest answered.
        {5000, W(1), Status(W(1), kNoSessionStatus)},
        {5000, V(0), Status(V(0), kNoSessionStatus)},
        {5000, I(), Normal(I())},
        // A new session, and the cut does not come again.
        {5000, S(), Normal(S())},
        {5000, W(0), Normal(W(0))},
        {5000, W(1), Normal(W(1))},
        {5000, R(), Normal(R())}}},
      {"power cut at the start for 2 s",
       {.powerCut = PowerCut{Phase::kStart, 0, 2000}},
       {{0, S(), kNone}, {1999, S(), kNone}, {2000, S(), Normal(S())}}},
  };
  for (const TimedCase& c : cases) {
    // Near the wrap of the tick count, so windows must be measured across it.
    ManualClock clock(0xFFFFF000u);
    // The count wraps 4096 ms after this point, so in the 5 s case the cut begins before the wrap
    // and ends after it.
    const uint32_t begin = clock.TickCount();
    DeviceConfig config;
    config.mac = test::kDevMac;
    config.faults = c.faults;
    EmulatedDevice dev(config, clock);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // Unsigned addition wraps as the tick count does: begin + 5000 is 904.
      clock.Set(begin + c.steps[i].atMs);
      EXPECT_EQ(Observe(dev, c.steps[i].request), c.steps[i].expected) << c.name << ", step " << i;
    }
  }
}

TEST(DeviceFaults, PowerCutKeepsTheFlashAsItStood) {
  ManualClock clock;
  DeviceConfig config;
  config.mac = test::kDevMac;
  config.faults.powerCut = PowerCut{Phase::kWrite, 2, 1000};
  EmulatedDevice dev(config, clock);
  // Blocks 0 and 1 are stored; the write of block 2 sets off the cut.
  for (const Req& r : {S(), W(0), W(1), W(2)}) dev.HandleFrame(Build(r));
  clock.Advance(1000);
  // The power is back but the session is gone, so this write must not be stored either.
  dev.HandleFrame(Build(W(2)));
  EXPECT_EQ(dev.flash().Read(FlashMemory::Linear(kSegment, 0), 2 * kMaxBlock), [] {
    Bytes both = Data(0);
    Bytes second = Data(1);
    both.insert(both.end(), second.begin(), second.end());
    return both;
  }());
  // The highest written address is the end of block 1, so neither attempt at block 2 left anything
  // behind.
  EXPECT_EQ(dev.flash().High(), FlashMemory::Linear(kSegment, 0) + 2 * kMaxBlock);
  EXPECT_EQ(dev.counters().powerCuts, 1u);
}

}  // namespace
}  // namespace qv
