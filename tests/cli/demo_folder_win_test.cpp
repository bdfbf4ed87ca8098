// The demonstration folder quorvel-cli takes when no -C is given, on Windows: "quorvel-demo"
// in the user's temporary folder (%TMP%), which is the user's own there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::CliResult;
using test::RunCli;

// A file where the folder should be is refused, not written through.
TEST(DemoFolderTest, DefaultFolderIsUnderTmpAndAFileInItsPlaceIsRefused) {
  test::TempDir tmp, cwd;
  const std::vector<std::string> env = {"TMP=" + tmp.path(), "TEMP=" + tmp.path()};
  CliResult r = RunCli(cwd.path(), {"--demo", "info", MakeDemoSet().images[1].fileName}, "", env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Version : 0200"), std::string::npos) << r.out;
  EXPECT_EQ(test::Slurp(tmp.File("quorvel-demo/" + MakeDemoSet().images[0].fileName)).size(),
            kDemoImageSize);

  test::TempDir other;
  other.WriteText("quorvel-demo", "planted");
  CliResult planted = RunCli(cwd.path(), {"--demo", "info", MakeDemoSet().images[1].fileName}, "",
                             {"TMP=" + other.path(), "TEMP=" + other.path()});
  EXPECT_EQ(planted.status, 2);
  EXPECT_NE(planted.err.find("not a private folder"), std::string::npos) << planted.err;
  EXPECT_EQ(other.Read("quorvel-demo"), test::Bytes({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
}

}  // namespace
}  // namespace qv
