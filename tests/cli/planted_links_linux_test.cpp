// A shared images folder (root's, writable by a group) where another user planted links as
// Bin.id and version.txt, leading to root's own files: root's match and keyword replace the
// links and leave what they lead to as it was.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::CliResult;
using test::RunCli;
using test::Slurp;

// Makes the links as `user` would: a child that becomes that user alone.
bool PlantAs(const passwd& user, const std::string& target, const std::string& link) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) ::_exit(1);
    ::_exit(::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 2);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(PlantedLinksTest, RootsMatchAndKeywordReplaceTheLinksNotWhatTheyLeadTo) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "planting as another user needs root";
  const passwd planter = *nobody;
  test::TempDir scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::string shared = scratch.File("images");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, planter.pw_gid), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  for (const DemoImage& image : MakeDemoSet(1024).images) {
    scratch.Write("images/" + image.fileName, image.bytes);
  }
  const std::string profile = scratch.WriteText("profile", "root's start-up file\n");
  const std::string secret = scratch.WriteText("secret", "root's own\n");
  ASSERT_TRUE(PlantAs(planter, profile, shared + "/Bin.id"));
  ASSERT_TRUE(PlantAs(planter, secret, shared + "/version.txt"));

  const CliResult match = RunCli(shared, {"--demo", "-C", shared, "match", "ZK000001"});
  EXPECT_EQ(match.status, 0) << match.err;
  const CliResult keyword = RunCli(shared, {"keyword", "abcdefg"});
  EXPECT_EQ(keyword.status, 0) << keyword.err;

  EXPECT_EQ(Slurp(profile), "root's start-up file\n");
  EXPECT_EQ(Slurp(secret), "root's own\n");
  for (const char* name : {"Bin.id", "version.txt"}) {
    struct stat st {};
    ASSERT_EQ(::lstat((shared + "/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_uid, 0u) << name;
  }
  EXPECT_NE(Slurp(shared + "/Bin.id").find(":veltra-r100-0201.bin\r\n"), std::string::npos);
  EXPECT_EQ(Slurp(shared + "/version.txt"), "abcdefg");
}

}  // namespace
}  // namespace qv
