// The one decision of an upgrade run and its plan: current, older, or written, and what
// --reinstall, --yes and a half-written last session change in it; and the rule by which a
// version is older.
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

}  // namespace
}  // namespace qv
