// One device alone on the upgrades' road, as the windows run it: the outcome it ends with and
// its message, the moment the progress shows, the machine kept awake.

#include <gtest/gtest.h>

#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "tests/workflow/upgrade_on_road.h"
#include "workflow/messages.h"
#include "workflow/upgrade_fleet.h"

namespace qv {
namespace {

using test::Frame;
using test::kMacA;
using test::NullDisplay;
using test::TestDevice;
using test::WireRig;

// Sends one device's upgrade through UpgradeOnRoad and watches it from the fleet hooks. Trouble is
// made in two places: the device's `tamper` alters or withholds its replies, and the wire can be
// told to fail sends. The hooks look at the run while it goes on, for what the returned outcome
// cannot show: the progress, the open image file and the sleep locks.
TEST(FleetOfOneTest, EndsWithTheOutcomeAndItsMessage) {
  using Tamper = std::function<bool(const FrameView&, Frame&)>;
  struct Case {
    const char* name;
    bool imageExists;
    // Above 0, that many sends fail from the first; -1 starts the failures once onStarted has been
    // called; 0 fails none.
    int failSendsFromStart;  // sends that fail from the start frame on
    Tamper tamper;
    UpgradeOutcome outcome;
    const char* message;
  };
  const Case cases[] = {
      {"success", true, 0, nullptr, UpgradeOutcome::kDone, kMsgUpgradeSucceeded},
      {"no image", false, 0, nullptr, UpgradeOutcome::kStartFailed, nullptr},
      {"start not sent", true, 1, nullptr, UpgradeOutcome::kStartNotSent, nullptr},
      {"block refused", true, 0,
       [](const FrameView& req, Frame& reply) {
         // The reply still goes out, with 5 put into its data; returning false instead withholds
         // it, as the silent case does.
         if (req.command() == CMD_WRITE) Put16(reply.data() + kOffData, 5);
         return true;
       },
       UpgradeOutcome::kFailed, kMsgUpgradeFailed},
      {"silent in writing", true, 0,
       [](const FrameView& req, Frame&) { return req.command() != CMD_WRITE; },
       UpgradeOutcome::kFailed, kMsgUpgradeFailed},
      {"start not sent again", true, -1, [](const FrameView&, Frame&) { return false; },
       UpgradeOutcome::kResendFailed, kMsgResendFailed},
  };
  test::TempDir dir;
  const auto image = test::MakeUpgradeImage(1536);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice device(kMacA, test::MakeRecord());
    device.tamper = c.tamper;
    rig.wire.Attach(&device);
    const std::string path = c.imageExists ? dir.Write("img.bin", image) : dir.File("none.bin");
    NullDisplay display;
    // Starts out finished so that onStarted can tell whether the new run has already replaced it
    // with kStart and 0 bytes.
    display.last = TransferProgress{TransferPhase::kDone, 3, 3, 1536, 1536};  // an old run's
    int shown = 0;
    FleetHooks hooks;
    hooks.onStarted = [&](size_t) {
      ++shown;
      ASSERT_TRUE(display.last);
      EXPECT_EQ(display.last->phase, TransferPhase::kStart);
      EXPECT_EQ(display.last->bytesDone, 0u);
      // From here on the start frame is out: a resend that must fail, fails.
      if (c.failSendsFromStart < 0) rig.wire.FailNextSends(1000);
    };
    if (c.failSendsFromStart > 0) rig.wire.FailNextSends(c.failSendsFromStart);
    ProtocolEngine* session = nullptr;
    bool closedAtEnd = false;
    // `session` is set by the callback passed below, which has to run before this hook. The engine
    // is read here so that the test need not rely on it outliving the call.
    hooks.onEnd = [&](size_t) { closedAtEnd = SessionState(*session).imageFile < 0; };
    const UpgradeOutcome outcome =
        test::UpgradeOnRoad(
            rig, kMacA, path, display, [&](ProtocolEngine& e) { session = &e; }, hooks)
            .outcome;
    EXPECT_EQ(outcome, c.outcome);
    const char* message = OutcomeMessage(outcome);
    // EXPECT_STREQ takes null and matches it only with null, so an outcome without a message is
    // told apart from an empty one.
    EXPECT_STREQ(message, c.message);
    EXPECT_TRUE(closedAtEnd) << "the image is closed";
    // kResendFailed counts as started: its first start frame went out and the resend failed.
    const bool started =
        c.outcome != UpgradeOutcome::kStartFailed && c.outcome != UpgradeOutcome::kStartNotSent;
    EXPECT_EQ(shown, started ? 1 : 0);
    if (c.outcome == UpgradeOutcome::kDone) {
      EXPECT_EQ(device.FlashAt(0x10000, image.size()), image);
    }
    rig.wire.Detach(&device);
  }
}

TEST(FleetOfOneTest, KeepsTheMachineAwakeFromTheStartFrameToTheEnd) {
  test::TempDir dir;
  const std::string path = dir.Write("img.bin", test::MakeUpgradeImage(1536));
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "no lock to be had" : "lock taken");
    WireRig rig;
    if (refused) rig.sleepLocks.Refuse("no system bus");
    TestDevice device(kMacA, test::MakeRecord());
    rig.wire.Attach(&device);
    NullDisplay display;
    std::vector<std::string> told;
    // -1 tells a hook that never ran from a count of 0, which the refused case expects.
    int heldDuring = -1;
    FleetHooks hooks;
    hooks.onStarted = [&](size_t) { heldDuring = rig.sleepLocks.Held(); };
    hooks.noSleepLock = [&](const std::string& why) { told.push_back(why); };
    // A refused lock does not stop the upgrade: both cases must end with kDone.
    EXPECT_EQ(test::UpgradeOnRoad(rig, kMacA, path, display, {}, hooks).outcome,
              UpgradeOutcome::kDone);
    const std::string reason = "Quorvel is writing the firmware of ZK000010";
    if (refused) {
      EXPECT_EQ(heldDuring, 0);
      EXPECT_EQ(told, std::vector<std::string>{"no system bus"});
      EXPECT_EQ(rig.sleepLocks.Events(), std::vector<std::string>{"refused " + reason});
    } else {
      EXPECT_EQ(heldDuring, 1);
      EXPECT_TRUE(told.empty());
      // Exactly one take and one release, in this order; a second take or a lock left held would
      // change the list.
      EXPECT_EQ(rig.sleepLocks.Events(),
                (std::vector<std::string>{"take " + reason, "release " + reason}));
    }
    rig.wire.Detach(&device);
  }
}

}  // namespace
}  // namespace qv
