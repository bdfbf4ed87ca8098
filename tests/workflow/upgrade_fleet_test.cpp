// Several upgrades side by side on one port, on the virtual wire and the manual clock: each
// session keeps its own pace and time-outs, takes only its own device's frames, and ends on
// its own; one job at a time runs them in turn; and one device alone on that road sends what
// a single upgrade's own loop sent.
#include "workflow/upgrade_fleet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store_folder.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"

namespace qv {
namespace {

using test::Frame;
using test::kMacA;
using test::kMacB;
using test::NullDisplay;
using test::TestDevice;
using test::WireRig;

// Two devices on one wire, each with its own image: A 2048 bytes (four blocks) at segment
// 0x1000, B 1536 bytes (three blocks) at 0x2000.
class FleetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.wire.Attach(&a_);
    rig_.wire.Attach(&b_);
    members_.resize(2);
    members_[0].mac = kMacA;
    members_[0].path = dir_.Write("a.bin", imageA_);
    members_[0].display = &displays_[0];
    members_[1].mac = kMacB;
    members_[1].path = dir_.Write("b.bin", imageB_);
    members_[1].display = &displays_[1];
  }
  void TearDown() override {
    rig_.wire.Detach(&a_);
    rig_.wire.Detach(&b_);
  }

  void Run(size_t jobs) {
    FleetHooks hooks;
    hooks.onStart = [&](size_t i) { events_.push_back("start " + std::to_string(i)); };
    hooks.onEnd = [&](size_t i) { events_.push_back("end " + std::to_string(i)); };
    RunUpgrades(rig_.port, rig_.clock, members_, jobs, hooks);
  }

  // The frames the port sent to `mac`, in order.
  std::vector<VirtualWire::SentFrame> SentTo(const MacAddress& mac) const {
    std::vector<VirtualWire::SentFrame> out;
    for (auto& s : rig_.wire.SentFrames()) {
      if (FrameView(s.bytes.data(), s.bytes.size()).dest() == mac) out.push_back(s);
    }
    return out;
  }

  // Every frame to `mac` a new one (none sent again) and at least the pace after the one
  // before it.
  void ExpectPacedWithoutResends(const MacAddress& mac, size_t frames) {
    const auto sent = SentTo(mac);
    ASSERT_EQ(sent.size(), frames);
    for (size_t i = 1; i < sent.size(); ++i) {
      EXPECT_NE(sent[i].bytes, sent[i - 1].bytes) << "frame " << i << " sent again";
      EXPECT_GE(sent[i].tick - sent[i - 1].tick, kDefaultSendPauseMs) << i;
    }
  }

  void ExpectDone(size_t i, const TestDevice& device, const std::vector<uint8_t>& image,
                  uint32_t linear, size_t resends = 0) {
    EXPECT_EQ(members_[i].Record().outcome, UpgradeOutcome::kDone);
    EXPECT_EQ(members_[i].Record().result, 0);
    const size_t m = (image.size() + 511) / 512;
    EXPECT_EQ(members_[i].Record().framesSent, 2 * m + 2 + resends);
    EXPECT_EQ(device.FlashAt(linear, image.size()), image);
  }

  WireRig rig_;
  test::TempDir dir_;
  const std::vector<uint8_t> imageA_ = test::MakeUpgradeImage(2048, 0x1000);
  const std::vector<uint8_t> imageB_ = test::MakeUpgradeImage(1536, 0x2000);
  TestDevice a_{kMacA, test::MakeRecord()};
  TestDevice b_{kMacB, test::MakeRecord()};
  NullDisplay displays_[2];
  std::vector<FleetMember> members_;
  std::vector<std::string> events_;
};

// Both sessions go at once: their frames interleave, closer together than one session's
// pace, while each device sees its own frames paced. A frame handed to the wrong session
// would leave its own without an answer, to time out and send again.
TEST_F(FleetTest, SessionsSideBySideEachKeepTheirOwnPace) {
  Run(0);
  ExpectDone(0, a_, imageA_, 0x10000);
  ExpectDone(1, b_, imageB_, 0x20000);
  ExpectPacedWithoutResends(kMacA, 10);
  ExpectPacedWithoutResends(kMacB, 8);
  EXPECT_EQ(events_, (std::vector<std::string>{"start 0", "start 1", "end 1", "end 0"}));
  const auto toA = SentTo(kMacA), toB = SentTo(kMacB);
  EXPECT_LT(toB.front().tick - toA.front().tick, kDefaultSendPauseMs)
      << "the second session did not wait for the first one's pace";
  EXPECT_LT(toB.back().tick, toA.back().tick);
}

TEST_F(FleetTest, OneJobRunsTheSessionsOneAfterTheOther) {
  Run(1);
  ExpectDone(0, a_, imageA_, 0x10000);
  ExpectDone(1, b_, imageB_, 0x20000);
  EXPECT_EQ(events_, (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1"}));
  EXPECT_GE(SentTo(kMacB).front().tick, SentTo(kMacA).back().tick);
}

// Starts that take long (each on record before its frame) leave the caller's pass hook run
// between them, so a window answers while a segment starts; a quick start does not.
TEST_F(FleetTest, ThePassHookRunsBetweenStartsThatTakeLong) {
  TestDevice c{test::kMacC, test::MakeRecord()};
  rig_.wire.Attach(&c);
  NullDisplay displayC;
  members_.emplace_back();
  members_[2].mac = test::kMacC;
  members_[2].path = dir_.Write("c.bin", imageA_);
  members_[2].display = &displayC;
  for (const uint32_t startMs : {0u, 6u}) {
    SCOPED_TRACE(startMs);
    events_.clear();
    for (FleetMember& m : members_) m.lock = {};
    FleetHooks hooks;
    hooks.onStart = [&](size_t i) {
      events_.push_back("start " + std::to_string(i));
      rig_.clock.Advance(startMs);
    };
    hooks.eachPass = [&] { events_.push_back("pass"); };
    RunUpgrades(rig_.port, rig_.clock, members_, 0, hooks);
    events_.resize(4);
    EXPECT_EQ(events_, startMs == 0
                           ? (std::vector<std::string>{"start 0", "start 1", "start 2", "pass"})
                           : (std::vector<std::string>{"start 0", "start 1", "pass", "start 2"}));
    EXPECT_EQ(members_[2].Record().outcome, UpgradeOutcome::kDone);
  }
  rig_.wire.Detach(&c);
}

// B says nothing to its first three writes: its own time-out sends the write again, while A
// runs on undelayed and is done before B's first re-send.
TEST_F(FleetTest, ASilentDeviceDelaysOnlyItsOwnSession) {
  int silences = 3;
  b_.tamper = [&](const FrameView& req, Frame&) {
    return !(req.command() == CMD_WRITE && req.segment() == 0x2000 && silences-- > 0);
  };
  Run(0);
  ExpectDone(0, a_, imageA_, 0x10000);
  ExpectDone(1, b_, imageB_, 0x20000, /*resends=*/3);
  ExpectPacedWithoutResends(kMacA, 10);
  const auto toA = SentTo(kMacA);
  EXPECT_LT(toA.back().tick - toA.front().tick, 1000u) << "A waited on B's silence";
  std::vector<VirtualWire::SentFrame> firstWrites;
  for (const auto& s : SentTo(kMacB)) {
    FrameView f(s.bytes.data(), s.bytes.size());
    if (f.command() == CMD_WRITE && f.segment() == 0x2000) firstWrites.push_back(s);
  }
  ASSERT_EQ(firstWrites.size(), 4u);
  EXPECT_LT(toA.back().tick, firstWrites[1].tick);
  for (size_t i = 1; i < firstWrites.size(); ++i) {
    const uint32_t gap = firstWrites[i].tick - firstWrites[i - 1].tick;
    EXPECT_GE(gap, 1981u) << i;
    EXPECT_LT(gap, 1981u + 100) << i;
  }
}

// Each failure also says where and why B stopped, and whether it had been written to.
TEST_F(FleetTest, ADeviceThatFailsLeavesTheOtherAloneAndSaysWhereItStopped) {
  const auto refuse = [](uint16_t command, uint16_t segment, uint16_t status) {
    return [=](const FrameView& req, Frame& reply) {
      if (req.command() == command && (segment == 0 || req.segment() == segment))
        Put16(reply.data() + kOffData, status);
      return true;
    };
  };
  struct Case {
    const char* name;
    std::function<bool(const FrameView&, Frame&)> tamper;
    bool imageMissing;
    UpgradeOutcome outcome;
    uint16_t result;
    SessionStop stop;  // cause, phase, block, blocks, status, halfWritten
  };
  using P = TransferPhase;
  const Case cases[] = {
      {"B refuses its second block",
       refuse(CMD_WRITE, 0x2000 + 32, 5),
       false,
       UpgradeOutcome::kFailed,
       5,
       {StopCause::kRefused, P::kWriting, 1, 3, 5, true, {}}},
      {"B refuses its third verify",
       refuse(CMD_VERIFY, 0x2000 + 64, 9),
       false,
       UpgradeOutcome::kFailed,
       9,
       {StopCause::kRefused, P::kVerifying, 2, 3, 9, true, {}}},
      {"B refuses the start with status 4",
       refuse(CMD_START, 0, 4),
       false,
       UpgradeOutcome::kFailed,
       4,
       {StopCause::kRefused, P::kStart, 0, 3, 4, false, {}}},
      {"B refuses the reset",
       refuse(CMD_RESET, 0, 1),
       false,
       UpgradeOutcome::kFailed,
       kResultResetRefused,
       {StopCause::kRefused, P::kResetting, 0, 3, 7, true, {}}},
      {"B silent from its first write",
       [](const FrameView& req, Frame&) { return req.command() != CMD_WRITE; },
       false,
       UpgradeOutcome::kFailed,
       kResultNoAnswer,
       {StopCause::kNoAnswer, P::kWriting, 0, 3, 0, true, {}}},
      {"B silent to the start",
       [](const FrameView& req, Frame&) { return req.command() != CMD_START; },
       false,
       UpgradeOutcome::kFailed,
       kResultNoAnswer,
       {StopCause::kNoAnswer, P::kStart, 0, 3, 0, false, {}}},
      {"B's image missing", nullptr, true, UpgradeOutcome::kStartFailed, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.wire.ClearSentFrames();
    a_.flash.assign(TestDevice::kFlashSize, 0xFF);
    events_.clear();
    b_.tamper = c.tamper;
    members_[1].path = c.imageMissing ? dir_.File("none.bin") : dir_.Write("b.bin", imageB_);
    members_[1].Record().stop = {};
    Run(0);
    ExpectDone(0, a_, imageA_, 0x10000);
    ExpectPacedWithoutResends(kMacA, 10);
    EXPECT_EQ(members_[0].Record().stop.cause, StopCause::kNone);
    EXPECT_EQ(members_[1].Record().outcome, c.outcome);
    EXPECT_EQ(members_[1].Record().result, c.result);
    const SessionStop& s = members_[1].Record().stop;
    EXPECT_EQ(s.cause, c.stop.cause);
    if (c.stop.cause != StopCause::kNone) {
      EXPECT_EQ(s.phase, c.stop.phase);
      EXPECT_EQ(s.block, c.stop.block);
      EXPECT_EQ(s.blocks, c.stop.blocks);
      EXPECT_EQ(s.status, c.stop.cause == StopCause::kRefused ? c.stop.status : 0);
      EXPECT_EQ(s.halfWritten, c.stop.halfWritten);
    }
    EXPECT_EQ(members_[1].Record().framesSent, SentTo(kMacB).size());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "end 1"), 1);
  }
}

// Another program writes B: B ends at once with nothing sent and the refusal's text, A goes
// on. A's lock outlives the run (its read-back is still to come) and goes with its member.
TEST_F(FleetTest, ALockedDeviceIsRefusedBeforeAnyFrameAndTheOtherGoesOn) {
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> other = DeviceLocks::Current().Take(DeviceLockKey(kMacB), refusal);
  ASSERT_TRUE(other);
  other->MarkWriting();
  Run(0);
  ExpectDone(0, a_, imageA_, 0x10000);
  EXPECT_EQ(members_[1].Record().outcome, UpgradeOutcome::kLocked);
  EXPECT_EQ(members_[1].Record().framesSent, 0u);
  EXPECT_TRUE(SentTo(kMacB).empty());
  EXPECT_EQ(members_[1].lock.refusal(), TargetDevice::MacToDeviceName(kMacB) +
                                            " is being upgraded by another program (pid " +
                                            std::to_string(::getpid()) + ")");
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "end 1"), 1);

  EXPECT_FALSE(DeviceLocks::Current().Take(DeviceLockKey(kMacA), refusal));
  members_.clear();
  EXPECT_TRUE(DeviceLocks::Current().Take(DeviceLockKey(kMacA), refusal));
}

// The starts of a pass are on record together, before any start frame: a start the store
// cannot take (a folder where A's file goes) sends A nothing and says why, while B, of the
// same pass, is on record before its first frame reaches it and is written.
TEST_F(FleetTest, AStartTheStoreCannotTakeSendsNothingWhileTheOthersStart) {
  if (StoreFolderPath().empty()) GTEST_SKIP() << "this system keeps no record of its devices";
  test::TempDir storeDir;
  const DeviceStore store(storeDir.path());
  ASSERT_TRUE(std::filesystem::create_directory(store.FileOf(kMacA)));
  HistoryWriter history(dir_.File("history.jsonl"), "test", "1");
  bool bOnRecord = false, bAsked = false;
  b_.tamper = [&](const FrameView&, Frame&) {
    if (!bAsked) {
      bAsked = true;
      const std::optional<HistoryEntry> last = LastSessionOf(store.Sessions(), kMacB);
      bOnRecord = last && last->HalfWritten();
    }
    return true;
  };
  std::vector<std::string> why;
  FleetHooks hooks;
  hooks.onStart = [&](size_t i) { events_.push_back("start " + std::to_string(i)); };
  hooks.onStarted = [&](size_t i) { events_.push_back("started " + std::to_string(i)); };
  hooks.store = &store;
  hooks.storeNotWritten = [&](const std::string& w) { why.push_back(w); };
  hooks.history = &history;
  RunUpgrades(rig_.port, rig_.clock, members_, 0, hooks);

  EXPECT_EQ(members_[0].Record().outcome, UpgradeOutcome::kStartFailed);
  EXPECT_TRUE(SentTo(kMacA).empty());
  ASSERT_EQ(why.size(), 1u);
  EXPECT_NE(why[0].find(store.FileOf(kMacA)), std::string::npos) << why[0];
  ExpectDone(1, b_, imageB_, 0x20000);
  EXPECT_TRUE(bOnRecord) << "B's start frame went out before its start was on record";
  EXPECT_EQ(events_, (std::vector<std::string>{"start 0", "start 1", "started 1"}));
  const std::optional<HistoryEntry> b = LastSessionOf(store.Sessions(), kMacB);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Outcome(), "done");
  EXPECT_FALSE(LastSessionOf(store.Sessions(), kMacA));
  HistoryFile file;
  std::string error;
  ASSERT_TRUE(ReadHistory(history.Path(), file, error)) << error;
  ASSERT_EQ(file.entries.size(), 2u);
  for (const HistoryEntry& e : file.entries) EXPECT_EQ(e.record.mac, kMacB);
  EXPECT_EQ(file.entries[0].line, RecordLine::kStarted);
}

// The first identity reads run side by side with the upgrades: B, silent, costs its one
// budget while A, paired as soon as it answers, is written meanwhile; a member parked until
// every first read has ended starts only after B's budget. Each upgrade done reads its
// device's identity again.
TEST_F(FleetTest, IdentityReadsRunBesideTheUpgradesAndParkedMembersWaitForAll) {
  for (Admit admitA : {Admit::kGo, Admit::kPark}) {
    SCOPED_TRACE(admitA == Admit::kGo ? "A goes at once" : "A parked");
    rig_.wire.ClearSentFrames();
    a_.flash.assign(TestDevice::kFlashSize, 0xFF);
    b_.tamper = [](const FrameView&, Frame&) { return false; };
    int ended = 0;
    FleetHooks hooks;
    hooks.onIdentified = [&](size_t i) {
      FleetMember& m = members_[i];
      m.admit = !m.identified ? Admit::kSkip : admitA;
    };
    hooks.onIdentifiesEnded = [&] {
      ++ended;
      members_[0].admit = Admit::kGo;
    };
    for (FleetMember& m : members_) {
      m.identifyFirst = true;
      m.readBack = true;
      m.Record().identityAfter.reset();
    }
    RunUpgrades(rig_.port, rig_.clock, members_, 0, hooks);
    ExpectDone(0, a_, imageA_, 0x10000);
    EXPECT_EQ(members_[0].identity.bytes, a_.identity.bytes);
    ASSERT_TRUE(members_[0].Record().identityAfter);
    EXPECT_EQ(members_[0].Record().identityAfter->bytes, a_.identity.bytes);
    EXPECT_FALSE(members_[1].identified);
    EXPECT_EQ(ended, admitA == Admit::kPark ? 1 : 0);
    const auto toA = SentTo(kMacA), toB = SentTo(kMacB);
    ASSERT_EQ(toB.size(), static_cast<size_t>(kRetries)) << "B: its 60 queries, nothing more";
    const uint32_t firstWrite = toA[2].tick;  // after A's query and its start frame
    if (admitA == Admit::kGo) {
      EXPECT_LT(firstWrite, toB[1].tick) << "A waited for B's silence";
    } else {
      EXPECT_GT(firstWrite, toB.back().tick) << "parked A started before B's budget ended";
    }
  }
}

// A request to stop the read-backs ends the one running (B's, whose upgrade ends first)
// and keeps A's from starting.
TEST_F(FleetTest, StoppedReadBacksEndAtOnceUnanswered) {
  bool stop = false;
  FleetHooks hooks;
  hooks.onEnd = [&](size_t i) { stop = stop || i == 1; };
  hooks.stopReadBacks = [&] { return stop; };
  for (FleetMember& m : members_) m.readBack = true;
  RunUpgrades(rig_.port, rig_.clock, members_, 0, hooks);
  for (size_t i : {0u, 1u}) {
    EXPECT_EQ(members_[i].Record().outcome, UpgradeOutcome::kDone) << i;
    EXPECT_FALSE(members_[i].Record().identityAfter) << i;
    EXPECT_TRUE(members_[i].Record().readBackStopped) << i;
  }
  EXPECT_EQ(b_.ReceivedOf(CMD_IDENTIFY).size(), 1u);
  EXPECT_EQ(a_.ReceivedOf(CMD_IDENTIFY).size(), 0u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

using Tamper = std::function<bool(const FrameView&, Frame&)>;

// The ways one device's upgrade can run: the loop a single upgrade had of its own, and the
// fleet of one every upgrade now is.
enum class Road { kSingleLoop, kFleetOfOne };

// The frames sent to a device that answers as `tamper` lets it.
std::vector<VirtualWire::SentFrame> FramesOf(Road road, const Tamper& tamper,
                                             const std::vector<uint8_t>& image) {
  WireRig rig;
  TestDevice device(kMacA, test::MakeRecord());
  device.tamper = tamper;
  rig.wire.Attach(&device);
  test::TempDir dir;
  const std::string path = dir.Write("img.bin", image);
  NullDisplay display;
  if (road == Road::kSingleLoop) {
    // The single upgrade's own loop as it ran before it took the fleet's road: a frame at
    // most per pass (read by the session itself, waiting at most the port's receive wait),
    // then the time-out step.
    TargetDevice target(rig.port, rig.clock);
    CUpgradeDlg engine(display);
    EXPECT_EQ(target.StartUpgrade(kMacA.data(), path.c_str()), kStartOk);
    EXPECT_EQ(target.SendStart(), kSenderOk);
    const uint8_t& state = SessionState(target).state;
    while (state != PS_DONE && state != PS_FAILED) {
      if (target.ReceiveFrame() != 0)
        engine.HandleReply(target.Frame(), target.FrameLength(), target);
      if (target.CheckTimeout() != kTimeoutOk) break;
    }
    target.CloseImage();
  } else {
    std::vector<FleetMember> one(1);
    one[0].mac = kMacA;
    one[0].path = path;
    one[0].display = &display;
    RunUpgrades(rig.port, rig.clock, one, 0);
  }
  rig.wire.Detach(&device);
  return rig.wire.SentFrames();
}

// A single upgrade is a fleet of one: the same frames in the same order as the loop it had
// of its own, each as long after the one before give or take the port's 10 ms receive wait,
// for a device that answers, one that misses a write once, one that refuses a block and one
// that falls silent.
TEST(FleetOfOneTest, SendsWhatTheSingleLoopSent) {
  const struct {
    const char* name;
    std::function<Tamper()> tamper;  // a fresh one for each run
  } cases[] = {
      {"answers", [] { return Tamper(); }},
      {"misses the third write once",
       [] {
         return [n = std::make_shared<int>(0)](const FrameView& req, Frame&) {
           return !(req.command() == CMD_WRITE && ++*n == 3);
         };
       }},
      {"refuses block 2",
       [] {
         return [](const FrameView& req, Frame& reply) {
           if (req.command() == CMD_WRITE && req.segment() == 0x1000 + 2 * 32)
             Put16(reply.data() + kOffData, 5);
           return true;
         };
       }},
      {"silent from the verifies",
       [] { return [](const FrameView& req, Frame&) { return req.command() != CMD_VERIFY; }; }},
  };
  const auto image = test::MakeUpgradeImage(2048);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = FramesOf(Road::kSingleLoop, c.tamper(), image);
    const auto after = FramesOf(Road::kFleetOfOne, c.tamper(), image);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].bytes, before[i].bytes) << i;
      if (i == 0) continue;
      // The loop ran its time-out step every 10 ms; the road runs it when the timer runs out.
      const int64_t was = int64_t{before[i].tick} - before[i - 1].tick;
      const int64_t is = int64_t{after[i].tick} - after[i - 1].tick;
      EXPECT_LE(std::abs(is - was), int64_t{kReceiveWaitMs}) << i;
    }
  }
}

}  // namespace
}  // namespace qv
