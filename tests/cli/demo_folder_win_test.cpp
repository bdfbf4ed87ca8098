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

// `info` of a demonstration image with no -C, the temporary folder being `tmp`.
CliResult InfoWithTemp(const test::TempDir& tmp, const test::TempDir& cwd) {
  return RunCli(cwd.path(), {"--demo", "info", MakeDemoSet().images[1].fileName}, "",
                {"TMP=" + tmp.path(), "TEMP=" + tmp.path()});
}

// A file where the folder should be is refused, not written through.
TEST(DemoFolderTest, DefaultFolderIsUnderTmpAndAFileInItsPlaceIsRefused) {
  test::TempDir tmp, cwd;
  CliResult r = InfoWithTemp(tmp, cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Version : 0200"), std::string::npos) << r.out;
  EXPECT_EQ(test::Slurp(tmp.File("quorvel-demo/" + MakeDemoSet().images[0].fileName)).size(),
            kDemoImageSize);

  test::TempDir planted;
  planted.WriteText("quorvel-demo", "planted");
  CliResult refused = InfoWithTemp(planted, cwd);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("not a private folder"), std::string::npos) << refused.err;
  EXPECT_EQ(planted.Read("quorvel-demo"), test::Bytes({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
}

}  // namespace
}  // namespace qv
