// An image the catalogue walk cannot open (no permission) is named in one warning line and
// passed over, with --demo; as root the run is nobody's, since root opens any file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

TEST(UnreadableImageTest, IsNamedInOneWarningAndTheWalkGoesOn) {
  constexpr size_t kSmallImage = 1024;
  test::TempDir dir;
  const DemoSet set = MakeDemoSet(kSmallImage);
  for (const DemoImage& image : set.images) dir.Write(image.fileName, image.bytes);
  const std::string locked = dir.Write("zz-locked.bin", set.images[0].bytes);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::vector<std::string> args = {"--demo", "-C", dir.path(), "match", "ZK000001"};
  test::CliResult r;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    std::vector<std::string> asNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                         QV_CLI_PATH};
    asNobody.insert(asNobody.end(), args.begin(), args.end());
    r = test::RunProgram("/usr/bin/setpriv", dir.path(), asNobody);
  } else {
    r = test::RunCli(dir.path(), args);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, set.images[0].fileName + "\n0105\n0201\n");
  const std::string warning =
      "quorvel-cli: warning: zz-locked.bin: Permission denied; the walk passed over it\n";
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning: "), r.err.rfind("warning: ")) << "one warning: " << r.err;
}

}  // namespace
}  // namespace qv
