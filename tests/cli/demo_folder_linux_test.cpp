// The demonstration folder quorvel-cli takes when no -C is given, on Linux: the user's own
// under $TMPDIR, named by the user id, of mode 0700.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::CliResult;
using test::RunCli;

// Without -C the demonstration folder is the user's own under $TMPDIR, and one that anybody
// could have planted there is refused.
TEST(DemoFolderTest, DefaultFolderIsPrivateAndAPlantedOneIsRefused) {
  test::TempDir tmp, cwd;
  ASSERT_EQ(::setenv("TMPDIR", tmp.path().c_str(), 1), 0);
  const std::string folder = tmp.File("quorvel-demo-" + std::to_string(::getuid()));

  CliResult r = RunCli(cwd.path(), {"--demo", "info", MakeDemoSet().images[1].fileName});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Version : 0200"), std::string::npos) << r.out;
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(test::Slurp(folder + "/" + MakeDemoSet().images[0].fileName).size(), kDemoImageSize);

  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  CliResult planted = RunCli(cwd.path(), {"--demo", "info", MakeDemoSet().images[1].fileName});
  EXPECT_EQ(planted.status, 2);
  EXPECT_NE(planted.err.find("not a private folder"), std::string::npos) << planted.err;
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace qv
