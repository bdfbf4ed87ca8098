// The one decision of an upgrade run and its plan: current, older, or written, and what
// --reinstall, --yes and a half-written last session change in it.
#include "workflow/upgrade_plan.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(UpgradePlanTest, OneDecisionForTheRunAndThePlan) {
  using S = PlanStep;
  const struct {
    const char* device;
    const char* image;
    bool halfWrittenBefore, reinstall, olderAllowed;
    PlanStep step;
  } cases[] = {
      {"0105", "0201", false, false, false, S::kWrite},
      {"0201", "0201", false, false, false, S::kCurrent},
      {"0201", "0201", false, true, false, S::kWrite},  // --reinstall
      {"0201", "0201", true, false, false, S::kWrite},  // its claim proves nothing
      {"0300", "0200", false, false, false, S::kOlder},
      {"0300", "0200", false, false, true, S::kWrite},   // --yes, or a yes given
      {"0300", "0200", true, false, false, S::kOlder},   // still asked about
      {"03A0", "0200", false, false, false, S::kWrite},  // letters: no question
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " -> " + c.image);
    EXPECT_EQ(DecideUpgrade({c.device, c.image, c.halfWrittenBefore, c.reinstall, c.olderAllowed}),
              c.step);
  }
  EXPECT_STREQ(PlanStepName(S::kNotSuited), "not-suited");
}

}  // namespace
}  // namespace qv
