// Where the upgrade history is kept on Windows: the user's local application data, else
// the local part of the profile.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

using test::ScopedEnv;

TEST(UpgradeHistoryTest, TheFileIsInTheUsersLocalApplicationData) {
  ScopedEnv profile("USERPROFILE", "C:\\Users\\tech");
  {
    ScopedEnv local("LOCALAPPDATA", "D:\\Local");
    EXPECT_EQ(HistoryFilePath(), "D:\\Local\\quorvel\\history.jsonl");
  }
  {
    ScopedEnv local("LOCALAPPDATA", "");
    EXPECT_EQ(HistoryFilePath(), "C:\\Users\\tech\\AppData\\Local\\quorvel\\history.jsonl");
  }
  {
    ScopedEnv local("LOCALAPPDATA", "relative\\state");  // not absolute: ignored
    EXPECT_EQ(HistoryFilePath(), "C:\\Users\\tech\\AppData\\Local\\quorvel\\history.jsonl");
  }
  {
    ScopedEnv local("LOCALAPPDATA", "");
    ScopedEnv none("USERPROFILE", "");
    EXPECT_EQ(HistoryFilePath(), "") << "no folder is known";
  }
}

}  // namespace
}  // namespace qv
