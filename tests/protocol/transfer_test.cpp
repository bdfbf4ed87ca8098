// The reply-driven transfer on the virtual wire, run on the road every upgrade takes: the
// frames of a whole upgrade, what the user sees, and the device's refusals, silences and
// stray acknowledgements.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/low_file.h"
#include "protocol/image_blocks.h"
#include "protocol/protocol_engine.h"
#include "protocol/upgrade_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "tests/workflow/upgrade_on_road.h"

namespace qv {
namespace {

using test::Frame;
using test::Header;
using test::kMacA;
using test::MakeFrame;
using test::TestDevice;
using test::WireRig;

// Records what the engine reports.
class RecordingDisplay : public ProgressDisplay {
 public:
  void ShowProgress(const TransferProgress& p) override { reports.push_back(p); }
  std::vector<TransferProgress> reports;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const TransferProgress& p) {
  return os << "{" << static_cast<int>(p.phase) << ", " << p.blocksDone << "/" << p.blocksTotal
            << ", " << p.bytesDone << "/" << p.bytesTotal << "}";
}

namespace {

// The state the session ended in, as its record tells: PS_DONE, PS_FAILED, or 0xFF when it
// ended otherwise (a frame that could not be sent again, a start that failed).
uint8_t EndState(const UpgradeRecord& r) {
  if (r.outcome == UpgradeOutcome::kDone) return PS_DONE;
  return r.outcome == UpgradeOutcome::kFailed ? PS_FAILED : 0xFF;
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override { rig_.wire.Attach(&device_); }

  // Runs an upgrade of `image` to `device_` on the road, until the session ends or a frame
  // cannot be sent again; live_ is its session meanwhile.
  UpgradeRecord Upgrade(const std::vector<uint8_t>& image) {
    const std::string path = dir_.Write("img.bin", image);
    const UpgradeRecord r =
        test::UpgradeOnRoad(rig_, kMacA, path, display_, [this](ProtocolEngine& e) { live_ = &e; });
    live_ = nullptr;
    return r;
  }

  WireRig rig_;
  test::TempDir dir_;
  TestDevice device_{kMacA, test::MakeRecord()};
  RecordingDisplay display_;
  ProtocolEngine* live_ = nullptr;  // the road's session while it runs
};

TEST_F(TransferTest, WholeTransferOnTheWire) {
  struct Case {
    size_t size;
    uint16_t firstSegment;
  };
  const Case cases[] = {
      {2048, 0x1000}, {1024, 0x1000}, {513, 0x2000}, {1000, 0x0800}, {512, 0xFFE0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes at " << std::hex << c.firstSegment);
    rig_.wire.ClearSentFrames();
    device_.flash.assign(TestDevice::kFlashSize, 0xFF);
    const auto image = test::MakeUpgradeImage(c.size, c.firstSegment);
    const UpgradeRecord run = Upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeOutcome::kDone);
    EXPECT_EQ(run.result, 0);

    const size_t m = (c.size + 511) / 512;
    auto sent = rig_.wire.SentFrames();
    ASSERT_EQ(sent.size(), 2 * m + 2) << "start, m writes, m verifies, reset";
    FrameView start(sent[0].bytes.data(), sent[0].bytes.size());
    EXPECT_EQ(start.command(), CMD_START);
    const uint16_t seq0 = start.seq();
    for (size_t i = 0; i < 2 * m; ++i) {
      const size_t k = i % m;
      const Frame& b = sent[1 + i].bytes;
      FrameView f(b.data(), b.size());
      const size_t n = std::min<size_t>(512, c.size - 512 * k);
      EXPECT_EQ(f.command(), i < m ? CMD_WRITE : CMD_VERIFY) << i;
      EXPECT_EQ(f.seq(), static_cast<uint16_t>(seq0 + 1 + i)) << i;
      EXPECT_EQ(f.segment(), static_cast<uint16_t>(c.firstSegment + 32 * k)) << i;
      EXPECT_EQ(f.offset(), 0) << i;
      EXPECT_EQ(f.dataLength(), n) << i;
      EXPECT_EQ(b.size(), n + 24) << i;
      EXPECT_TRUE(std::equal(f.data(), f.data() + n, image.begin() + 512 * k)) << i;
    }
    FrameView reset(sent.back().bytes.data(), sent.back().bytes.size());
    EXPECT_EQ(reset.command(), CMD_RESET);
    EXPECT_EQ(reset.seq(), 0);
    EXPECT_EQ(sent.back().bytes.size(), 64u);
    if (c.firstSegment != 0xFFE0) {
      EXPECT_EQ(device_.FlashAt(16u * c.firstSegment, c.size), image);
    }
  }
}

// An image whose later blocks the 16-bit segment cannot reach (it would wrap and write them
// over the first) is refused before any frame; the last block that still fits goes.
TEST_F(TransferTest, AnImageTheSegmentCannotReachIsRefusedBeforeAnyFrame) {
  const struct {
    uint16_t firstSegment;
    uint64_t reachable;
  } reach[] = {{0x0000, 0x100000}, {0x1000, 0xF0000}, {0xFFDF, 1024},
               {0xFFE0, 512},      {0xFFE1, 512},     {0xFFFF, 512}};
  for (const auto& r : reach) {
    EXPECT_EQ(ReachableImageBytes(r.firstSegment), r.reachable) << std::hex << r.firstSegment;
  }
  for (const size_t size : {513, 1024}) {
    SCOPED_TRACE(size);
    rig_.wire.ClearSentFrames();
    const auto image = test::MakeUpgradeImage(size, 0xFFE0);
    ProtocolEngine session(rig_.port, rig_.clock);
    EXPECT_EQ(session.StartUpgrade(kMacA.data(), dir_.Write("img.bin", image).c_str()),
              kStartTooLong);
    EXPECT_LT(SessionState(session).imageFile, 0) << "not left open";
    EXPECT_EQ(Upgrade(image).outcome, UpgradeOutcome::kStartFailed);
    EXPECT_TRUE(rig_.wire.SentFrames().empty());
  }
}

// The engine tells its display each step as a typed phase with what the device has
// acknowledged in it; a refused block ends the reports with the failure at that block.
TEST_F(TransferTest, TellsItsDisplayEachPhaseInOrder) {
  constexpr auto kW = TransferPhase::kWriting, kV = TransferPhase::kVerifying;
  auto step = [](TransferPhase phase, uint32_t blocks) {
    const uint32_t bytes = phase >= TransferPhase::kResetting ? 2048 : 512 * blocks;
    return TransferProgress{phase, blocks, 4, bytes, 2048};
  };
  struct Case {
    const char* name;
    uint16_t refusedSegment;  // 0: none
    std::vector<TransferProgress> expected;
  };
  const TransferProgress start = step(TransferPhase::kStart, 0);
  const Case cases[] = {
      {"whole upgrade",
       0,
       {start, step(kW, 0), step(kW, 1), step(kW, 2), step(kW, 3), step(kV, 0), step(kV, 1),
        step(kV, 2), step(kV, 3), step(TransferPhase::kResetting, 4),
        step(TransferPhase::kDone, 4)}},
      {"block 2 refused",
       0x1000 + 2 * 32,
       {start, step(kW, 0), step(kW, 1), step(kW, 2),
        TransferProgress{TransferPhase::kFailed, 2, 4, 1024, 2048}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    display_.reports.clear();
    device_.tamper = [&c](const FrameView& req, Frame& reply) {
      if (req.command() == CMD_WRITE && req.segment() == c.refusedSegment)
        Put16(reply.data() + kOffData, 5);
      return true;
    };
    Upgrade(test::MakeUpgradeImage(2048));
    EXPECT_EQ(display_.reports, c.expected);
  }
}

// Each case changes the device's answers; the transfer must end as the case says.
TEST_F(TransferTest, RefusalsSilencesAndStrayAcknowledgements) {
  using Tamper = std::function<bool(const FrameView&, Frame&)>;
  struct Case {
    const char* name;
    Tamper tamper;
    uint8_t state;
    uint16_t result;
    size_t writes, verifies, resets;  // frames of each the port sent
    uint32_t minGapMs;                // between the two frames of a re-send, 0: none
    uint16_t resentCommand;
  };
  // Replies that fail the first time only.
  auto once = [](auto change) {
    auto done = std::make_shared<bool>(false);
    return [change, done](const FrameView& req, Frame& reply) {
      if (!*done && change(req, reply)) *done = true;
      return true;
    };
  };
  const Case cases[] = {
      {"block 3 refused with 5",
       [](const FrameView& req, Frame& reply) {
         if (req.command() == CMD_WRITE && req.segment() == 0x1000 + 3 * 32)
           Put16(reply.data() + kOffData, 5);
         return true;
       },
       PS_FAILED, 5, 4, 0, 0, 0, 0},
      {"reset refused",
       [](const FrameView& req, Frame& reply) {
         if (req.command() == CMD_RESET) Put16(reply.data() + kOffData, 1);
         return true;
       },
       PS_FAILED, kResultResetRefused, 4, 4, 1, 0, 0},
      {"start refused",
       [](const FrameView& req, Frame& reply) {
         if (req.command() == CMD_START) Put16(reply.data() + kOffData, 0x33);
         return true;
       },
       PS_FAILED, 0x33, 0, 0, 0, 0, 0},
      {"verify refused",
       [](const FrameView& req, Frame& reply) {
         if (req.command() == CMD_VERIFY) Put16(reply.data() + kOffData, 2);
         return true;
       },
       PS_FAILED, 2, 4, 1, 0, 0, 0},
      {"start acknowledged with another seq", once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_START) return false;
         Put16(reply.data() + kOffSeq, static_cast<uint16_t>(req.seq() + 1));
         return true;
       }),
       PS_DONE, 0, 4, 4, 1, 991, CMD_START},
      {"reset acknowledged with length 2", once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_RESET) return false;
         Put16(reply.data() + kOffLength, 2);
         return true;
       }),
       PS_DONE, 0, 4, 4, 2, 991, CMD_RESET},
      {"reset acknowledgement too short for its status",
       once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_RESET) return false;
         reply.resize(25);
         return true;
       }),
       PS_DONE, 0, 4, 4, 2, 991, CMD_RESET},
      {"write acknowledged with another segment", once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_WRITE) return false;
         Put16(reply.data() + kOffSegment, static_cast<uint16_t>(req.segment() + 1));
         return true;
       }),
       PS_DONE, 0, 5, 4, 1, 1981, CMD_WRITE},
      {"write acknowledgement cut short of its status",
       once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_WRITE) return false;
         reply.resize(25);
         return true;
       }),
       PS_DONE, 0, 5, 4, 1, 1981, CMD_WRITE},
      {"verify acknowledged for the block before", once([](const FrameView& req, Frame& reply) {
         if (req.command() != CMD_VERIFY || req.segment() != 0x1000 + 32) return false;
         Put16(reply.data() + kOffSeq, static_cast<uint16_t>(req.seq() - 1));
         Put16(reply.data() + kOffSegment, 0x1000);
         return true;
       }),
       PS_DONE, 0, 4, 5, 1, 991, CMD_VERIFY},
      {"a later write unanswered once",
       [silent = std::make_shared<bool>(false)](const FrameView& req, Frame&) {
         if (*silent || req.command() != CMD_WRITE || req.segment() != 0x1000 + 2 * 32) return true;
         *silent = true;
         return false;
       },
       PS_DONE, 0, 5, 4, 1, 1981, CMD_WRITE},
      {"silent from the start", [](const FrameView&, Frame&) { return false; }, PS_FAILED,
       kResultNoAnswer, 0, 0, 0, 991, CMD_START},
      {"silent in writing", [](const FrameView& req, Frame&) { return req.command() != CMD_WRITE; },
       PS_FAILED, kResultNoAnswer, 60, 0, 0, 1981, CMD_WRITE},
      {"silent in verification, reset acknowledged",
       [](const FrameView& req, Frame&) { return req.command() != CMD_VERIFY; }, PS_DONE, 0, 4, 60,
       1, 991, CMD_VERIFY},
      {"silent on the reset",
       [](const FrameView& req, Frame&) { return req.command() != CMD_RESET; }, PS_FAILED,
       kResultNoAnswer, 4, 4, 60, 991, CMD_RESET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.wire.ClearSentFrames();
    device_.flash.assign(TestDevice::kFlashSize, 0xFF);
    device_.tamper = c.tamper;
    const UpgradeRecord run = Upgrade(test::MakeUpgradeImage(2048));
    EXPECT_EQ(EndState(run), c.state);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig_.SentOf(CMD_WRITE).size(), c.writes);
    EXPECT_EQ(rig_.SentOf(CMD_VERIFY).size(), c.verifies);
    EXPECT_EQ(rig_.SentOf(CMD_RESET).size(), c.resets);
    if (c.minGapMs != 0) {
      // The frame sent again is the same frame, sent only once the time-out ran out.
      auto of = rig_.SentOf(c.resentCommand);
      if (c.resentCommand == CMD_START) {
        ASSERT_GE(of.size(), 2u);
      }
      bool found = false;
      for (size_t i = 1; i < of.size(); ++i) {
        if (of[i].bytes != of[i - 1].bytes) continue;
        found = true;
        EXPECT_GE(of[i].tick - of[i - 1].tick, c.minGapMs);
        EXPECT_LT(of[i].tick - of[i - 1].tick, c.minGapMs + 100);
      }
      EXPECT_TRUE(found) << "no frame was sent again";
    }
  }
}

TEST_F(TransferTest, EveryAcknowledgementTwiceStillUpgradesOnce) {
  device_.twice = true;
  const auto image = test::MakeUpgradeImage(2048);
  EXPECT_EQ(Upgrade(image).outcome, UpgradeOutcome::kDone);
  EXPECT_EQ(rig_.wire.SentFrames().size(), 10u);
  EXPECT_EQ(device_.FlashAt(0x10000, image.size()), image);
}

// An image that shrinks under the transfer is never sent shortened, nor as an empty block:
// a read that finds nothing before the size it had ends the session, on the acknowledgement's
// path and on the re-send's alike.
TEST_F(TransferTest, AnImageThatShrinksEndsTheSessionWithoutAnEmptyBlock) {
  const auto image = test::MakeUpgradeImage(2048);
  const std::vector<uint8_t> oneBlock(image.begin(), image.begin() + 512);
  struct Case {
    const char* name;
    uint16_t shrinkOn;  // the request that makes the file shrink
    int nth;            // of its kind, from 1
    bool silent;        // the device leaves that request unanswered
    size_t shrunkTo;    // bytes left
    size_t writes, verifies;
  };
  const Case cases[] = {
      {"emptied before the start is acknowledged", CMD_START, 1, false, 0, 0, 0},
      {"to one block while writing", CMD_WRITE, 1, false, 512, 1, 0},
      {"to one block while verifying", CMD_VERIFY, 1, false, 512, 4, 1},
      {"before a write is sent again", CMD_WRITE, 2, true, 512, 2, 0},
      {"before a verify is sent again", CMD_VERIFY, 2, true, 512, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.wire.ClearSentFrames();
    auto seen = std::make_shared<int>(0);
    device_.tamper = [&, seen](const FrameView& req, Frame&) {
      if (req.command() != c.shrinkOn || ++*seen != c.nth) return true;
      dir_.Write("img.bin", std::vector<uint8_t>(image.begin(), image.begin() + c.shrunkTo));
      return !c.silent;
    };
    const UpgradeRecord run = Upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeOutcome::kFailed);
    EXPECT_EQ(run.result, kResultImageReadFailed);
    EXPECT_EQ(rig_.SentOf(CMD_WRITE).size(), c.writes);
    EXPECT_EQ(rig_.SentOf(CMD_VERIFY).size(), c.verifies);
    EXPECT_TRUE(rig_.SentOf(CMD_RESET).empty());
    for (const auto& s : rig_.wire.SentFrames()) {
      FrameView f(s.bytes.data(), s.bytes.size());
      if (f.command() == CMD_WRITE || f.command() == CMD_VERIFY) {
        EXPECT_GT(f.dataLength(), 0) << "an empty block went out";
        EXPECT_GT(s.bytes.size(), kHeaderSize);
      }
    }
  }
}

// A read of the image that fails is never sent as a block, whichever acknowledgement led to
// it.
TEST_F(TransferTest, AnImageThatCannotBeReadEndsTheSession) {
  for (uint16_t breakOn : {CMD_START, CMD_WRITE, CMD_VERIFY}) {
    SCOPED_TRACE(breakOn);
    rig_.wire.ClearSentFrames();
    device_.tamper = [this, breakOn](const FrameView& req, Frame&) {
      if (req.command() == breakOn) LowClose(SessionState(*live_).imageFile);
      return true;
    };
    const UpgradeRecord run = Upgrade(test::MakeUpgradeImage(2048));
    EXPECT_EQ(run.outcome, UpgradeOutcome::kFailed);
    EXPECT_EQ(run.result, kResultImageReadFailed);
    auto sent = rig_.wire.SentFrames();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(FrameView(sent.back().bytes.data(), sent.back().bytes.size()).command(), breakOn)
        << "nothing is sent after the failed read";
  }
}

// What HandleReply returns for frames that are not the awaited acknowledgement.
TEST_F(TransferTest, HandleReplyRejectsForeignAndMismatchingFrames) {
  const std::string path = dir_.Write("img.bin", test::MakeUpgradeImage(2048));
  ProtocolEngine engine(rig_.port, rig_.clock);
  CUpgradeDlg dlg(display_);
  ASSERT_EQ(engine.StartUpgrade(kMacA.data(), path.c_str()), kStartOk);
  ProtocolState& ps = SessionState(engine);
  const MacAddress me = rig_.PortMac();
  auto ack = [&](uint16_t command, uint16_t seq, uint16_t segment) {
    return MakeFrame(me, kMacA, Header{0x0000, command, seq, 0, segment, 2}, test::Status(0));
  };
  Frame otherType = ack(CMD_WRITE, 0, 0x1000);
  otherType[kOffType] = 0x88;
  otherType[kOffType + 1] = 0x88;
  struct Case {
    const char* name;
    uint8_t state;
    Frame frame;
    int expected;
  };
  ps.seq = 77;
  ps.devSegment = 0x1000;
  const Case cases[] = {
      {"shorter than a header", PS_WRITE, Frame(23, 0), kReplyRejected},
      {"other type", PS_WRITE, otherType, kReplyRejected},
      {"other source", PS_WRITE,
       MakeFrame(me, test::kMacB, Header{0, CMD_WRITE, 77, 0, 0x1000, 2}, test::Status(0)),
       kReplyRejected},
      {"write ack, other segment", PS_WRITE, ack(CMD_WRITE, 77, 0x1001), kReplyRejected},
      {"write ack, other seq", PS_WRITE, ack(CMD_WRITE, 76, 0x1000), kReplyRejected},
      {"verify ack, other seq", PS_VERIFY, ack(CMD_VERIFY, 78, 0x1000), kReplyRejected},
      {"write ack while verifying", PS_VERIFY, ack(CMD_WRITE, 77, 0x1000), 0},
      {"start ack, other seq", PS_START, ack(CMD_START, 78, 0), 0},
      {"unknown command", PS_WRITE, ack(9, 77, 0x1000), 0},
      {"identity reply outside an identity read", PS_WRITE,
       MakeFrame(me, kMacA, Header{0, CMD_IDENTIFY, 0, 0, 0, 56}, std::vector<uint8_t>(56, 1)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps.state = c.state;
    rig_.wire.ClearSentFrames();
    EXPECT_EQ(dlg.HandleReply(c.frame.data(), static_cast<uint32_t>(c.frame.size()), engine),
              c.expected);
    EXPECT_EQ(ps.state, c.state);
    EXPECT_EQ(ps.seq, 77);
    EXPECT_TRUE(rig_.wire.SentFrames().empty());
  }
}

// A send that fails leaves the transition in place: the handler gives the frame's code and
// the time-out step sends it again.
TEST_F(TransferTest, AFailedSendIsSentAgainAfterTheTimeout) {
  device_.tamper = [this](const FrameView& req, Frame&) {
    if (req.command() == CMD_START) rig_.wire.FailNextSends(1);
    return true;
  };
  EXPECT_EQ(Upgrade(test::MakeUpgradeImage(1024)).outcome, UpgradeOutcome::kDone);
  auto writes = rig_.SentOf(CMD_WRITE);
  ASSERT_EQ(writes.size(), 2u) << "block 0 after its time-out, then block 1";
  EXPECT_EQ(FrameView(writes[0].bytes.data(), writes[0].bytes.size()).segment(), 0x1000);
  ASSERT_GE(display_.reports.size(), 2u);
  EXPECT_EQ(display_.reports.front().phase, TransferPhase::kStart);
  EXPECT_NE(std::string(TransferPhaseText(display_.reports[1])), "Cancellazione EEPROM...")
      << "the texts of a failed step are skipped";
}

// A frame the link refuses is a frame lost on the wire: the session sends it again after the
// usual time-out and carries on once the link is back, or runs out of its 60 time-outs when
// the link stays down. The port tells its listener once when the link goes and once when it
// is back.
TEST_F(TransferTest, RefusedFramesAreSentAgainUntilTheLinkIsBackOrTheRetriesRunOut) {
  struct Case {
    const char* name;
    uint16_t refuseAfter;  // the last request of this kind arms the refusal of the next send
    int refusals;          // -1: for good
    uint8_t state;
    uint16_t result;
    size_t writes;  // on the wire
    int refused;    // sends the link refused
    std::vector<bool> linkEvents;
    uint16_t resent;  // the refused frame, as it reached the wire at last
    uint32_t gapMs;   // after the frame before it on the wire, at least
  };
  const Case cases[] = {
      {"the first write refused three times",
       CMD_START,
       3,
       PS_DONE,
       0,
       4,
       3,
       {false, true},
       CMD_WRITE,
       3 * 1981},
      {"the reset refused once", CMD_VERIFY, 1, PS_DONE, 0, 4, 1, {false, true}, CMD_RESET, 991},
      {"down for good from the first write",
       CMD_START,
       -1,
       PS_FAILED,
       kResultNoAnswer,
       0,
       60,
       {false},
       0,
       0},
  };
  std::vector<bool> linkEvents;
  std::vector<std::string> texts;
  rig_.port.SetLinkListener([&](bool up, const std::string& text) {
    linkEvents.push_back(up);
    texts.push_back(text);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig_.wire.ClearSentFrames();
    const int refusedBefore = rig_.link.Refused();
    linkEvents.clear();
    texts.clear();
    int seen = 0;
    device_.tamper = [&](const FrameView& req, Frame&) {
      const int last = req.command() == CMD_VERIFY ? 4 : 1;  // 2048 bytes: four blocks
      if (req.command() == c.refuseAfter && ++seen == last) rig_.link.RefuseSends(c.refusals);
      return true;
    };
    const UpgradeRecord run = Upgrade(test::MakeUpgradeImage(2048));
    rig_.link.RefuseSends(0);
    EXPECT_EQ(EndState(run), c.state);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(rig_.SentOf(CMD_WRITE).size(), c.writes);
    EXPECT_EQ(rig_.link.Refused() - refusedBefore, c.refused);
    EXPECT_EQ(linkEvents, c.linkEvents);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "vwire0: network is down");
    const auto sent = rig_.wire.SentFrames();
    if (c.state == PS_DONE) {
      const auto at = std::find_if(sent.begin() + 1, sent.end(), [&](const auto& f) {
        return FrameView(f.bytes.data(), f.bytes.size()).command() == c.resent;
      });
      ASSERT_NE(at, sent.end());
      const uint32_t gap = at->tick - (at - 1)->tick;
      EXPECT_GE(gap, c.gapMs);
      EXPECT_LT(gap, c.gapMs + 100);
    } else {
      const uint32_t took = rig_.clock.TickCount() - sent.front().tick;
      EXPECT_GT(took, 60u * 1981);
      EXPECT_LT(took, 60u * 2050);
    }
  }
}

}  // namespace
}  // namespace qv
