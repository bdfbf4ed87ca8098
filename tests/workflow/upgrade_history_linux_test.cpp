// Where the upgrade history is kept on Linux: the user's XDG state folder.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

using test::ScopedEnv;

TEST(UpgradeHistoryTest, TheFileIsInTheUsersStateFolder) {
  ScopedEnv home("HOME", "/home/tech");
  {
    ScopedEnv state("XDG_STATE_HOME", "/var/state");
    EXPECT_EQ(HistoryFilePath(), "/var/state/quorvel/history.jsonl");
  }
  {
    ScopedEnv state("XDG_STATE_HOME", "");
    EXPECT_EQ(HistoryFilePath(), "/home/tech/.local/state/quorvel/history.jsonl");
  }
  {
    ScopedEnv state("XDG_STATE_HOME", "relative/state");  // not absolute: ignored
    EXPECT_EQ(HistoryFilePath(), "/home/tech/.local/state/quorvel/history.jsonl");
  }
}

}  // namespace
}  // namespace qv
