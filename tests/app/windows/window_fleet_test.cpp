// The windows' one on-ramp to the upgrades' road: the session's lines in the shell's
// history, the window's share of events each pass, and a repaint asked from the twelfth
// pass since the last one on until the window paints.
#include "app/window_fleet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/windows/window_rig.h"

namespace qv::test {
namespace {

TEST(WindowFleetTest, ServicesEachPassAndRepaintsFromTheTwelfthUntilItPaints) {
  for (const int refusals : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "the repaint declines " << refusals << " times");
    WorkflowRig rig;
    TestDevice device(kMacA, MakeRecord());
    device.delayMs = 100;  // a few idle passes between acknowledgements
    rig.wire.wire.Attach(&device);
    std::vector<FleetMember> one(1);
    one[0].mac = kMacA;
    one[0].path = rig.dir.Write("img.bin", MakeUpgradeImage(2048));
    int passes = 0, declined = 0;
    std::vector<int> asked, painted;
    WindowPasses windowPasses;
    windowPasses.service = [&] { ++passes; };
    windowPasses.repaint = [&] {
      asked.push_back(passes);
      if (declined < refusals) {
        ++declined;
        return false;
      }
      declined = 0;
      painted.push_back(passes);
      return true;
    };
    RunFromWindow(rig.shell, one, WindowFleetHooks(rig.shell, windowPasses));
    EXPECT_EQ(one[0].Record().outcome, UpgradeOutcome::kDone);
    const int cycle = kRepaintEvery + refusals;
    ASSERT_GE(passes, 3 * cycle);
    ASSERT_EQ(painted.size(), static_cast<size_t>(passes / cycle));
    for (size_t i = 0; i < painted.size(); ++i) {
      EXPECT_EQ(painted[i], static_cast<int>(cycle * (i + 1)));
    }
    // Asked at each pass from the twelfth since the last paint on, never before.
    for (int pass : asked) EXPECT_GE((pass - 1) % cycle + 1, kRepaintEvery) << pass;
    EXPECT_GE(asked.size(), painted.size() * static_cast<size_t>(refusals + 1));
    const std::vector<HistoryEntry> recorded = rig.shell.Recorded();
    ASSERT_EQ(recorded.size(), 1u) << "the session is in the shell's history";
    EXPECT_EQ(recorded[0].Outcome(), "done");
    rig.wire.wire.Detach(&device);
  }
}

}  // namespace
}  // namespace qv::test
