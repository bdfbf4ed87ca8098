// quorvel-cli's output closed under it, as `| head -1` does in a script: the tool is never
// ended by SIGPIPE (141), before, during or after the session, and its exit status stays the
// command's own. Run through bash with pipefail, on the demonstration wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

constexpr size_t kSmallImage = 4096;  // eight blocks: the pipe closes while they go

TEST(CliPipeTest, AClosedOutputNeverDecidesTheExitStatus) {
  test::TempDir dir;
  const DemoSet set = MakeDemoSet(kSmallImage);
  for (const DemoImage& image : set.images) dir.Write(image.fileName, image.bytes);
  const std::string cli = std::string("'") + QV_CLI_PATH + "' --demo -C '" + dir.path() + "' ";
  const std::string upgradeOne =
      cli + "--pace-ms 2 upgrade ZK000001 " + set.images[0].fileName + " ";
  struct Case {
    const char* what;
    std::string pipeline;
    int status;
  } cases[] = {
      // Its first line is the identity wait: every later line meets the closed pipe.
      {"both outputs, closed before the session", upgradeOne + "2>&1 | head -1", 0},
      {"standard output, closed after the session", upgradeOne + "2>/dev/null | head -1", 0},
      {"standard output closed at once, JSON",
       cli + "--json --pace-ms 2 upgrade ZK000001 " + set.images[0].fileName + " | true", 0},
      {"standard error alone", upgradeOne + "2>&1 >/dev/null | true", 0},
      {"a failure keeps its own status",
       cli + "upgrade ZK000002 " + set.images[0].fileName + " 2>&1 | head -1", 2},
  };
  for (const Case& c : cases) {
    const test::CliResult r = test::RunProgram(
        "/bin/bash", dir.path(), {"-c", "set -o pipefail; " + c.pipeline + " >/dev/null"});
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace qv
