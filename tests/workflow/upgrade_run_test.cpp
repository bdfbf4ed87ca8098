// The find-and-upgrade core: the older-version question and the polling loop's outcomes,
// hooks and messages.

#include "workflow/upgrade_run.h"

#include <gtest/gtest.h>

#include "platform/low_file.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/engine_access.h"
#include "workflow/messages.h"

namespace qv {
namespace {

using test::Frame;
using test::kMacA;
using test::NullDisplay;
using test::TestDevice;
using test::WireRig;

// The rows pin the edges of the rule: a fifth character, as in "02019", does not stop the
// question, while a version shorter than four does. A '!' does not count as a letter, but the byte
// 0xE9 does. That literal is split in two because a hex escape would otherwise take in the 0 after
// it.
TEST(OlderVersionQuestionTest, AsksOnlyForAnOlderAllDigitVersion) {
  struct Case {
    const char* current;
    const char* upgrade;
    bool ask;
  };
  const Case cases[] = {
      {"0201", "0105", true},
      {"0201", "0201", false},
      {"0201", "0300", false},
      {"0A01", "0105", false},  // a letter among the eight characters
      {"0201", "010A", false},
      {"0201", "0200", true},
      {"02019", "0200", true},
      {"", "0105", false},  // a missing character counts as a letter
      {"020", "0105", false},
      {"0201", "01", false},
      {"0201", "01!0", true},
      {"0201",
       "01\xE9"
       "0",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeedsOlderVersionQuestion(c.current, c.upgrade), c.ask)
        << c.current << " -> " << c.upgrade;
  }
}

TEST(RunUpgradeTest, EndsWithTheOutcomeAndItsMessage) {
  using Tamper = std::function<bool(const FrameView&, Frame&)>;
  struct Case {
    const char* name;
    bool imageExists;
    // A positive count is armed before the run, so the start frame itself fails. A negative one is
    // armed in showProgress, once that frame is out, so only resends fail.
    int failSendsFromStart;  // sends that fail from the start frame on
    Tamper tamper;
    UpgradeOutcome outcome;
    // Null where the outcome has no message; EXPECT_STREQ takes two null pointers as equal.
    const char* message;
  };
  const Case cases[] = {
      {"success", true, 0, nullptr, UpgradeOutcome::kDone, kMsgUpgradeSucceeded},
      {"no image", false, 0, nullptr, UpgradeOutcome::kStartFailed, nullptr},
      {"start not sent", true, 1, nullptr, UpgradeOutcome::kStartNotSent, nullptr},
      {"block refused", true, 0,
       [](const FrameView& req, Frame& reply) {
         // A nonzero result in write replies alone: the start is still accepted, so the run counts
         // as started before it fails.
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
  // Shared by all cases, so the missing image needs a name of its own: img.bin is already there
  // from the first case.
  test::TempDir dir;
  const auto image = test::MakeUpgradeImage(1536);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice device(kMacA, test::MakeRecord());
    device.tamper = c.tamper;
    rig.wire.Attach(&device);
    const std::string path = c.imageExists ? dir.Write("img.bin", image) : dir.File("none.bin");
    TargetDevice target(rig.port, rig.clock);
    NullDisplay display;
    // Stale full progress, 3 of 3 blocks, which the hook below must find replaced by a fresh start
    // state.
    display.last = TransferProgress{TransferPhase::kDone, 3, 3, 1536, 1536};  // an old run's
    CUpgradeDlg dlg(display);
    int shown = 0;
    UpgradeHooks hooks;
    hooks.showProgress = [&] {
      ++shown;
      // A failed ASSERT returns from the lambda only; the upgrade itself runs on.
      ASSERT_TRUE(display.last);
      EXPECT_EQ(display.last->phase, TransferPhase::kStart);
      EXPECT_EQ(display.last->bytesDone, 0u);
      // From here on the start frame is out: a resend that must fail, fails.
      if (c.failSendsFromStart < 0) rig.wire.FailNextSends(1000);
    };
    if (c.failSendsFromStart > 0) rig.wire.FailNextSends(c.failSendsFromStart);
    const UpgradeOutcome outcome = RunUpgrade(target, kMacA, path, dlg, hooks);
    EXPECT_EQ(outcome, c.outcome);
    const char* message = OutcomeMessage(outcome);
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(SessionState(target).imageFile, -1) << "the image is closed";
    // A failed resend counts as started, since its first start frame went out and showProgress
    // ran.
    const bool started =
        c.outcome != UpgradeOutcome::kStartFailed && c.outcome != UpgradeOutcome::kStartNotSent;
    EXPECT_EQ(shown, started ? 1 : 0);
    if (c.outcome == UpgradeOutcome::kDone) {
      // Success is judged by the device's flash too, not by the returned outcome alone.
      EXPECT_EQ(device.FlashAt(0x10000, image.size()), image);
    }
    // The device is declared after the rig and so destroyed before it; detaching first leaves the
    // wire no pointer to a dead device.
    rig.wire.Detach(&device);
  }
}

// The lock is a help, not a condition: when it is refused, the reason is reported once and the
// upgrade still ends as done.
TEST(RunUpgradeTest, KeepsTheMachineAwakeFromTheStartFrameToTheEnd) {
  test::TempDir dir;
  const std::string path = dir.Write("img.bin", test::MakeUpgradeImage(1536));
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "no lock to be had" : "lock taken");
    WireRig rig;
    if (refused) rig.sleepLocks.Refuse("no system bus");
    TestDevice device(kMacA, test::MakeRecord());
    rig.wire.Attach(&device);
    TargetDevice target(rig.port, rig.clock);
    NullDisplay display;
    CUpgradeDlg dlg(display);
    std::vector<std::string> told;
    // Starts at -1 because 0 is a valid answer in the refused case; -1 left over means the hook
    // never ran.
    int heldDuring = -1;
    UpgradeHooks hooks;
    hooks.showProgress = [&] { heldDuring = rig.sleepLocks.Held(); };
    hooks.noSleepLock = [&](const std::string& why) { told.push_back(why); };
    EXPECT_EQ(RunUpgrade(target, kMacA, path, dlg, hooks), UpgradeOutcome::kDone);
    const std::string reason = "Quorvel is writing the firmware of ZK000010";
    if (refused) {
      EXPECT_EQ(heldDuring, 0);
      EXPECT_EQ(told, std::vector<std::string>{"no system bus"});
      EXPECT_EQ(rig.sleepLocks.Events(), std::vector<std::string>{"refused " + reason});
    } else {
      EXPECT_EQ(heldDuring, 1);
      EXPECT_TRUE(told.empty());
      // The whole event list is compared, so a second take or a missing release fails as well.
      EXPECT_EQ(rig.sleepLocks.Events(),
                (std::vector<std::string>{"take " + reason, "release " + reason}));
    }
    rig.wire.Detach(&device);
  }
}

TEST(RunUpgradeTest, ServicesOneMessagePerPassAndRepaintsEveryTwelfth) {
  WireRig rig;
  TestDevice device(kMacA, test::MakeRecord());
  device.delayMs = 100;  // a few idle passes between acknowledgements
  rig.wire.Attach(&device);
  test::TempDir dir;
  TargetDevice target(rig.port, rig.clock);
  NullDisplay display;
  CUpgradeDlg dlg(display);
  int passes = 0;
  std::vector<int> repaintsAfter;
  UpgradeHooks hooks;
  hooks.serviceMessage = [&] { ++passes; };
  // Notes how many messages had been serviced at each repaint. The twelfth pass must record 12, so
  // servicing comes before repainting within a pass; the other order would record 11.
  hooks.repaint = [&] { repaintsAfter.push_back(passes); };
  EXPECT_EQ(
      RunUpgrade(target, kMacA, dir.Write("img.bin", test::MakeUpgradeImage(2048)), dlg, hooks),
      UpgradeOutcome::kDone);
  // Guarantees at least three repaints, since with fewer than 12 passes the checks below would
  // hold with none at all.
  ASSERT_GE(passes, 36);
  // Whole division drops an unfinished dozen: 40 passes give 3 repaints, at 12, 24 and 36.
  ASSERT_EQ(repaintsAfter.size(), static_cast<size_t>(passes / 12));
  for (size_t i = 0; i < repaintsAfter.size(); ++i) {
    EXPECT_EQ(repaintsAfter[i], static_cast<int>(12 * (i + 1)));
  }
  rig.wire.Detach(&device);
}

}  // namespace
}  // namespace qv
