// Where the upgrade history is kept on Linux, the user's XDG state folder, and the files it
// refuses to append to.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/image/image_builders.h"
#include "tests/support/file_text.h"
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

// A link planted where the history goes, or a file of another user there, would have each
// upgrade's lines written into a file the user never chose.
TEST(UpgradeHistoryTest, ALinkOrAnotherUsersFileIsRefusedAndLeftAsItWas) {
  test::TempDir dir;
  const std::string victim = dir.WriteText("victim", "root's own\n");
  HistoryEntry entry;
  entry.record.device = "ZK000001";
  entry.record.outcome = UpgradeOutcome::kDone;

  const std::string link = dir.File("linked.jsonl");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  std::optional<std::string> why = HistoryWriter(link).Append(entry);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("symbolic link"), std::string::npos) << *why;
  EXPECT_EQ(test::Slurp(victim), "root's own\n");

  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "giving a file away needs root";
  const std::string theirs = dir.WriteText("theirs.jsonl", "their line\n");
  ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  why = HistoryWriter(theirs).Append(entry);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("another user"), std::string::npos) << *why;
  EXPECT_EQ(test::Slurp(theirs), "their line\n");
}

}  // namespace
}  // namespace qv
