// Sends the link refuses, on the manual clock: an upgrade rides through them within its
// retry budget, and fails with the four-line message when the budget is spent; discovery
// keeps ending on a failed broadcast.

#include <gtest/gtest.h>

#include "protocol/protocol_engine.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/link_fault_driver.h"
#include "tests/workflow/upgrade_on_road.h"
#include "workflow/messages.h"

namespace qv {
namespace {

using test::kMacA;
using test::NullDisplay;
using test::TestDevice;
using test::WireRig;

uint16_t CommandOf(const uint8_t* frame, uint32_t length) {
  return length >= kHeaderSize ? FrameView(frame, length).command() : 0xFFFF;
}

// The port on the virtual wire with a link that fails as `refuse` says, and a good device.
class LinkFaultRunTest : public ::testing::Test {
 protected:
  LinkFaultRunTest() : link_(rig_.wire) {
    PacketDriver::Install(&link_);  // the port's handle is the wire's: calls forward to it
    rig_.wire.Attach(&device_);
  }
  ~LinkFaultRunTest() override {
    rig_.wire.Detach(&device_);
    PacketDriver::Install(&rig_.wire);
  }

  UpgradeOutcome Upgrade(const std::vector<uint8_t>& image) {
    NullDisplay display;
    const UpgradeRecord r = test::UpgradeOnRoad(rig_, kMacA, dir_.Write("img.bin", image), display);
    result_ = r.result;
    return r.outcome;
  }

  WireRig rig_;
  LinkFaultDriver link_;
  TestDevice device_{kMacA, test::MakeRecord()};
  test::TempDir dir_;
  uint16_t result_ = 0;
};

TEST_F(LinkFaultRunTest, LinkDownForSecondsDuringTheWritesIsRiddenThrough) {
  const auto image = test::MakeUpgradeImage(4096);
  int writes = 0;
  uint32_t downAt = 0;
  link_.refuse = [&](const uint8_t* f, uint32_t n) {
    if (CommandOf(f, n) == CMD_WRITE && ++writes == 3) downAt = rig_.clock.TickCount();
    return downAt != 0 && rig_.clock.TickCount() - downAt < 4000;
  };
  EXPECT_EQ(Upgrade(image), UpgradeOutcome::kDone);
  EXPECT_GE(link_.Refused().size(), 2u);  // the block and at least one re-send of it
  EXPECT_EQ(device_.FlashAt(0x10000, image.size()), image);
}

TEST_F(LinkFaultRunTest, LinkDownForGoodSpendsTheBudgetThenFailsWithTheFourLineMessage) {
  int writes = 0;
  link_.refuse = [&](const uint8_t* f, uint32_t n) {
    if (CommandOf(f, n) == CMD_WRITE) ++writes;
    return writes >= 3;
  };
  const uint32_t start = rig_.clock.TickCount();
  const UpgradeOutcome outcome = Upgrade(test::MakeUpgradeImage(4096));
  const uint32_t took = rig_.clock.TickCount() - start;
  EXPECT_EQ(outcome, UpgradeOutcome::kFailed);
  EXPECT_STREQ(OutcomeMessage(outcome), kMsgUpgradeFailed);
  EXPECT_EQ(result_, kResultNoAnswer);
  // The third block and its 59 re-sends, two units apart: the whole budget, and no more.
  EXPECT_EQ(link_.Refused().size(), static_cast<size_t>(kRetries));
  EXPECT_GE(took, (kRetries - 1) * 2 * kTimeoutUnitMs);
  EXPECT_LE(took, (kRetries + 1) * 2 * kTimeoutUnitMs);
}

TEST_F(LinkFaultRunTest, DiscoveryStillEndsOnABroadcastTheLinkRefused) {
  link_.refuse = [](const uint8_t*, uint32_t) { return true; };
  ProtocolEngine engine(rig_.port, rig_.clock);
  FoundDeviceList found;
  EXPECT_EQ(engine.DiscoverDevices(found), kDiscoverBroadcastFailed);
  EXPECT_EQ(link_.Refused().size(), 1u);
}

}  // namespace
}  // namespace qv
