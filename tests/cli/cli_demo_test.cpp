// quorvel-cli's wire commands run as a user runs them, with --demo: the in-process virtual
// wire and its two emulated devices, on real time. Each test's folder holds small images of
// the demonstration set (so --demo writes none) and uploads run with --pace-ms 0, so a run
// takes a fraction of a second; only the device search takes its six seconds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/json_reader.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::CliResult;
using test::Json;
using test::ParseJson;
using test::RunCli;

constexpr size_t kSmallImage = 1024;  // two blocks

class DemoCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const DemoImage& image : MakeDemoSet(kSmallImage).images) {
      dir_.Write(image.fileName, image.bytes);
    }
  }
  CliResult Run(std::vector<std::string> args) {
    // -C: without it --demo works in a folder of its own.
    args.insert(args.begin(), {"--demo", "-C", dir_.path()});
    return RunCli(dir_.path(), args);
  }
  static std::string NewImage() { return MakeDemoSet(kSmallImage).images[0].fileName; }
  static std::string OldImage() { return MakeDemoSet(kSmallImage).images[1].fileName; }

  test::TempDir dir_;
};

size_t CountLines(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(DemoCliTest, ListPrintsSortedNamesAndCountsDownInPlainLines) {
  CliResult r = Run({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ZK000001\nZK000002\n");
  // Not a terminal: one plain line a second, no carriage returns.
  EXPECT_NE(r.err.find("12 s left\n"), std::string::npos) << r.err;
  EXPECT_GE(CountLines(r.err, " s left\n"), 5u) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);

  CliResult j = Run({"--json", "list"});
  ASSERT_EQ(j.status, 0) << j.err;
  std::optional<Json> doc = ParseJson(j.out);
  ASSERT_TRUE(doc) << j.out;
  ASSERT_EQ(doc->At("devices").items.size(), 2u);
  EXPECT_EQ(doc->At("devices")[1].At("name").str, "ZK000002");
  EXPECT_EQ(doc->At("devices")[1].At("mac").str, "0a:4d:71:00:00:02");
  EXPECT_EQ(doc->At("devices")[1].At("type").str, "0x0000");
}

TEST_F(DemoCliTest, IdentityPrintsTheRecordWithoutADate) {
  CliResult r = Run({"identity", "ZK000002"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out, "\n"), 13u);
  EXPECT_EQ(r.out.rfind("Board Code : 4D3230300002\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nVersion : 0300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Reading the identity of ZK000002"), std::string::npos);

  CliResult j = Run({"--json", "identity", "ZK000001"});
  ASSERT_EQ(j.status, 0) << j.err;
  std::optional<Json> doc = ParseJson(j.out);
  ASSERT_TRUE(doc) << j.out;
  EXPECT_EQ(doc->At("identity").At("version").str, "0105");
  EXPECT_EQ(doc->At("identity").At("idTextString").str, "VELTRA R100");
}

TEST_F(DemoCliTest, MatchChoosesTheImageThatSuitsTheDevice) {
  CliResult r = Run({"match", "ZK000001"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, NewImage() + "\n0105\n0201\n");
  // The catalogue was rewritten with both images.
  EXPECT_EQ(CountLines(test::Slurp(dir_.File("Bin.id")), ".bin\r\n"), 2u);
}

TEST_F(DemoCliTest, UpgradeSucceedsWithProgressAndItsOutcomeInJson) {
  CliResult r = Run({"--pace-ms", "0", "upgrade", "ZK000001", NewImage()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Aggiornamento riuscito !\n");
  EXPECT_NE(r.err.find("Aggiornamento in corso... ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Verifica dispositivo... ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("%\n"), std::string::npos);

  CliResult j = Run({"--json", "--pace-ms", "0", "upgrade", "ZK000001", NewImage()});
  ASSERT_EQ(j.status, 0) << j.err;
  std::optional<Json> doc = ParseJson(j.out);
  ASSERT_TRUE(doc) << j.out;
  EXPECT_EQ(doc->At("outcome").str, "done");
  EXPECT_TRUE(doc->At("ok").boolean);
  EXPECT_EQ(doc->At("result").number, 0);
  EXPECT_EQ(doc->At("framesSent").number, 6);  // start, 2 writes, 2 verifies, reset
  EXPECT_GE(doc->At("seconds").number, 0);
  EXPECT_EQ(doc->At("message").str, "Aggiornamento riuscito !");
}

TEST_F(DemoCliTest, AnOlderImageIsRefusedWithoutATerminalUnlessYes) {
  CliResult refused = Run({"--json", "upgrade", "ZK000002", OldImage()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("Aggiornamento in corso"), std::string::npos);
  std::optional<Json> doc = ParseJson(refused.out);
  ASSERT_TRUE(doc) << refused.out;
  EXPECT_EQ(doc->At("outcome").str, "refused");
  EXPECT_EQ(doc->At("framesSent").number, 0);

  CliResult yes = Run({"--yes", "--pace-ms", "0", "upgrade", "ZK000002", OldImage()});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.out, "Aggiornamento riuscito !\n");
}

TEST_F(DemoCliTest, BadUsageAndUnsuitableInputStopWithStatusTwo) {
  dir_.WriteText("plain.bin", "no header here");
  const struct {
    std::vector<std::string> args;
    std::string err;  // a part of the one error line
  } cases[] = {
      {{"identity"}, "expected one DEVICE"},
      {{"identity", "zk000001"}, "is not a device name"},
      {{"identity", "ZK00001"}, "is not a device name"},
      {{"identity", "0A4D7100000G"}, "is not a device name"},
      {{"match", "ZK000001", "extra"}, "expected one DEVICE"},
      {{"list", "extra"}, "takes no arguments"},
      {{"upgrade"}, "expected DEVICE"},
      {{"upgrade", "ZK000001", "missing.bin"}, "File Access Error !"},
      {{"upgrade", "ZK000001", "plain.bin"}, "File Access Error !"},
      {{"upgrade", "ZK000001", OldImage()}, "H/W Types Mismatch!"},
      {{"--pace-ms", "fast", "list"}, "--pace-ms"},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DemoCliTest, InfoJsonOfADemoImage) {
  CliResult r = Run({"--json", "info", NewImage()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::optional<Json> doc = ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  EXPECT_EQ(doc->At("file").str, NewImage());
  ASSERT_EQ(doc->At("lines").items.size(), 13u);
  EXPECT_EQ(doc->At("lines")[12].str.rfind("Version : 0201  ", 0), 0u);
  EXPECT_EQ(doc->At("identity").At("version").str, "0201");
  EXPECT_EQ(doc->At("identity").At("codeSegment").str, "1000");
}

TEST_F(DemoCliTest, AdaptersListsTheVirtualWireAlone) {
  CliResult r = Run({"adapters"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out, "\n"), 1u);
  EXPECT_EQ(r.out.rfind("0\t", 0), 0u);
  EXPECT_NE(r.out.find("\t\\Device\\vwire0\n"), std::string::npos) << r.out;
}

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
