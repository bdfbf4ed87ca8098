// The reply timer, the re-send of each state's frame, the time-out step and the preparation
// of an upgrade session.

#include <gtest/gtest.h>

#include "platform/low_file.h"
#include "protocol/protocol_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "tests/support/read_only_file.h"

namespace qv {
namespace {

using test::kMacA;
using test::TempDir;
using test::WireRig;

TEST(TimeoutElapsedTest, CountsUnitsOf990MsStrictlyWithTheWrapRule) {
  struct Case {
    uint32_t start, now;
    uint16_t units;
    int expected;
  };
  const uint32_t nearWrap = 0xFFFFFFFFu - 295;  // 296 below 2^32
  const Case cases[] = {
      {1000, 1990, 1, 0},
      {1000, 1991, 1, 1},
      {1000, 2980, 2, 0},
      {1000, 2981, 2, 1},
      {1000, 1000, 0, 0},
      {1000, 1001, 0, 1},
      {nearWrap, 100, 1, 1},
      {nearWrap, 100, 60, 1},
      {0, 59400, 60, 0},
      {0, 59401, 60, 1},
      {0xFFFF0000u, 0xFFFF03DEu, 1, 0},
  };
  ManualClock clock;
  PacketPort port(clock);
  ProtocolEngine engine(port, clock);
  for (const Case& c : cases) {
    clock.Set(c.now);
    EXPECT_EQ(engine.TimeoutElapsed(c.start, c.units), c.expected)
        << "start " << c.start << " now " << c.now << " units " << c.units;
  }
}

class SessionTest : public ::testing::Test {
 protected:
  // Prepares an upgrade of a 2048-byte image and returns its path.
  std::string Prepare() {
    path_ = dir_.Write("img.bin", test::MakeUpgradeImage(2048));
    EXPECT_EQ(engine_.StartUpgrade(kMacA.data(), path_.c_str()), kStartOk);
    return path_;
  }
  WireRig rig_;
  TempDir dir_;
  std::string path_;
  ProtocolEngine engine_{rig_.port, rig_.clock};
  ProtocolState& ps_ = SessionState(engine_);
};

TEST_F(SessionTest, StartUpgradeGivesEveryCode) {
  const std::string good = dir_.Write("good.bin", test::MakeUpgradeImage(1500, 0x2340));
  const std::string bare = dir_.Write("bare.bin", std::vector<uint8_t>(1500, 0x11));
  const std::string readOnly = dir_.Write("ro.bin", test::MakeUpgradeImage(700));
  test::ScopedReadOnlyFile readOnlyMade(readOnly);
  ASSERT_TRUE(readOnlyMade.made());
  struct Case {
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {nullptr, kStartNoPath},
      {"/nonexistent/img.bin", kStartNoHeader},
      {bare.c_str(), kStartNoHeader},
      {good.c_str(), kStartOk},
      // The image is only read, so a read-only one upgrades.
      {readOnly.c_str(), kStartOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "null");
    ProtocolEngine engine(rig_.port, rig_.clock);
    EXPECT_EQ(engine.StartUpgrade(kMacA.data(), c.path), c.expected);
    EXPECT_EQ(SessionState(engine).state, c.expected == kStartOk ? PS_START : PS_IDLE);
    EXPECT_EQ(SessionState(engine).imageFile >= 0, c.expected == kStartOk);
  }
  EXPECT_TRUE(rig_.wire.SentFrames().empty()) << "preparation sends nothing";
}

TEST_F(SessionTest, StartUpgradePreparesTheSessionFromTheImage) {
  rig_.clock.Set(0x0003ABCD);
  const std::string path = dir_.Write("img.bin", test::MakeUpgradeImage(1500, 0x2340));
  ASSERT_EQ(engine_.StartUpgrade(kMacA.data(), path.c_str()), kStartOk);
  const ProtocolState& ps = ps_;
  EXPECT_EQ(ps.targetMac, kMacA);
  EXPECT_EQ(ps.seq, 0xABCD);
  EXPECT_EQ(ps.devSegment, 0x2340);
  EXPECT_EQ(ps.devOffset, 0);
  EXPECT_EQ(ps.filePos, 0u);
  EXPECT_EQ(ps.fileSize, 1500u);
  EXPECT_EQ(ps.timerStart, 0x0003ABCDu);
  EXPECT_EQ(ps.timeoutSecs, 1);
  EXPECT_EQ(ps.retriesLeft, kRetries);
  ASSERT_GE(ps.imageFile, 0);
  // Opened for reading only, which a test run as root cannot see through a read-only file:
  // a write on the handle is refused (and the image is left as it was).
  EXPECT_EQ(LowWrite(ps.imageFile, "x", 1), -1);
  EXPECT_EQ(dir_.Read("img.bin"), test::MakeUpgradeImage(1500, 0x2340));
}

// Every state's frame, sent again when the port refuses: each state its own code.
TEST_F(SessionTest, SendForStateResendsTheStatesFrameOrGivesItsCode) {
  struct Case {
    uint8_t state;
    uint16_t command;  // of the frame sent again; 0xFFFF none
    int failCode;
  };
  const Case cases[] = {
      {PS_IDENTIFY, CMD_IDENTIFY, kResendIdentifyFailed},
      {PS_START, CMD_START, kResendStartFailed},
      {PS_WRITE, CMD_WRITE, kResendWriteFailed},
      {PS_VERIFY, CMD_VERIFY, kResendVerifyFailed},
      {PS_RESET, CMD_RESET, kResendResetFailed},
      {PS_IDLE, 0xFFFF, 0},
      {PS_DONE, 0xFFFF, 0},
      {PS_FAILED, 0xFFFF, 0},
  };
  Prepare();
  ProtocolState& ps = ps_;
  ps.filePos = 1024;
  ps.devSegment = 0x1040;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    ps.state = c.state;
    rig_.wire.ClearSentFrames();
    EXPECT_EQ(engine_.SendForState(), 0);
    auto sent = rig_.wire.SentFrames();
    if (c.command == 0xFFFF) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      FrameView f(sent[0].bytes.data(), sent[0].bytes.size());
      EXPECT_EQ(f.command(), c.command);
      if (c.command == CMD_WRITE || c.command == CMD_VERIFY) {
        // The block at filePos, read again from the file.
        auto image = test::MakeUpgradeImage(2048);
        EXPECT_EQ(f.segment(), 0x1040);
        EXPECT_EQ(std::vector<uint8_t>(f.data(), f.data() + 512),
                  std::vector<uint8_t>(image.begin() + 1024, image.begin() + 1536));
      }
    }
    rig_.wire.FailNextSends(1);
    EXPECT_EQ(engine_.SendForState(), c.failCode);
    rig_.wire.FailNextSends(0);
  }
}

// A block the image no longer yields is never sent: the session fails with its own result,
// whether the read fails or finds nothing before the size the image had (it shrank).
TEST_F(SessionTest, ResendOfABlockThatCannotBeReadFailsTheSession) {
  for (bool shrunk : {false, true}) {
    for (uint8_t state : {PS_WRITE, PS_VERIFY}) {
      SCOPED_TRACE(testing::Message()
                   << (shrunk ? "shrunk" : "closed") << ", state " << static_cast<int>(state));
      Prepare();
      ps_.state = state;
      ps_.filePos = 1024;
      if (shrunk) {
        const auto image = test::MakeUpgradeImage(2048);
        dir_.Write("img.bin", std::vector<uint8_t>(image.begin(), image.begin() + 1024));
      } else {
        LowClose(ps_.imageFile);  // the read now fails
        ps_.imageFile = -1;
      }
      rig_.wire.ClearSentFrames();
      rig_.clock.Advance(991);
      EXPECT_EQ(engine_.CheckTimeout(), kTimeoutOk);
      EXPECT_EQ(ps_.state, PS_FAILED);
      EXPECT_EQ(ps_.result, kResultImageReadFailed);
      EXPECT_TRUE(rig_.wire.SentFrames().empty()) << "no empty block goes out";
    }
  }
}

TEST_F(SessionTest, CheckTimeoutResendsRestartsTheTimerAndReportsFailedResends) {
  Prepare();
  ProtocolState& ps = ps_;
  const uint32_t armed = ps.timerStart;
  rig_.clock.Advance(990);
  EXPECT_EQ(engine_.CheckTimeout(), kTimeoutOk);
  EXPECT_TRUE(rig_.SentOf(CMD_START).empty()) << "990 ms is not yet a time-out";
  rig_.clock.Advance(1);
  EXPECT_EQ(engine_.CheckTimeout(), kTimeoutOk);
  ASSERT_EQ(rig_.SentOf(CMD_START).size(), 1u);
  EXPECT_EQ(ps.retriesLeft, kRetries - 1);
  EXPECT_GT(ps.timerStart, armed);
  // The re-sent frame's timer runs from the end of its pause.
  EXPECT_EQ(ps.timerStart, rig_.SentOf(CMD_START)[0].tick + kDefaultSendPauseMs);

  // A failed re-send leaves the timer where it was, so the caller can give up.
  const uint32_t restarted = ps.timerStart;
  rig_.clock.Advance(kDefaultSendPauseMs + 991);
  rig_.wire.FailNextSends(1);
  EXPECT_EQ(engine_.CheckTimeout(), kTimeoutResendFailed);
  EXPECT_EQ(ps.timerStart, restarted);
  EXPECT_EQ(ps.state, PS_START);

  // Verification that runs out of time-outs resets the device; a reset that cannot be sent
  // gives 5 and leaves the session in PS_RESET.
  ps.state = PS_VERIFY;
  ps.retriesLeft = 1;
  rig_.wire.FailNextSends(1);
  EXPECT_EQ(engine_.CheckTimeout(), kTimeoutResetSendFailed);
  EXPECT_EQ(ps.state, PS_RESET);
  EXPECT_EQ(ps.retriesLeft, kRetries);
  EXPECT_EQ(ps.timeoutSecs, 1);
}

TEST_F(SessionTest, CheckTimeoutDoesNothingOutsideASession) {
  for (uint8_t state : {PS_IDLE, PS_DONE, PS_FAILED}) {
    ps_.state = state;
    ps_.retriesLeft = 1;
    rig_.clock.Advance(100000);
    EXPECT_EQ(engine_.CheckTimeout(), kTimeoutOk);
    EXPECT_EQ(ps_.state, state);
    EXPECT_EQ(ps_.retriesLeft, 1);
  }
  EXPECT_TRUE(rig_.wire.SentFrames().empty());
}

}  // namespace
}  // namespace qv
