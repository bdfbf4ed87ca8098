// quorvel-cli's adapter binding on real interfaces, each test in namespaces it makes (a veth
// pair, and a second pair inside one namespace where several adapters are needed): the enumeration,
// the choice it cannot make without -i, an adapter that does not exist, and an open refused for
// want of permission. Nothing is sent: every run ends at the binding. Needs root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/netns.h"

namespace qv {
namespace {

constexpr char kCli[] = QV_CLI_PATH;

class CliNetnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_SKIP_WITHOUT_NETNS(NetnsUnavailableReason());
    RemoveStaleNetns("cl");
    std::string error;
    pair_ = NetnsPair::Create(UniqueVethPair("cl"), error);
    ASSERT_TRUE(pair_) << error;
  }
  const VethPairConfig& cfg() const { return pair_->config(); }
  int RunA(std::vector<std::string> argv, std::string& output) {
    return RunInNetns(cfg().nsA, argv, &output);
  }

  std::unique_ptr<NetnsPair> pair_;
};

TEST_F(CliNetnsTest, AdaptersAndBindingFollowTheEnumeration) {
  std::string out;
  ASSERT_EQ(RunA({kCli, "adapters"}, out), 0) << out;
  EXPECT_EQ(out.rfind("index\tdescription\tname\n0\t", 0), 0u) << out;
  EXPECT_NE(out.find("\t" + cfg().ifA + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n1\t"), std::string::npos) << out;  // loopback is no adapter

  // More Ethernet interfaces (a veth pair of the namespace's own): without -i the tool
  // cannot choose, lists them all, status 2.
  ASSERT_EQ(
      RunA({"ip", "link", "add", "qvextra0", "type", "veth", "peer", "name", "qvextra1"}, out), 0)
      << out;
  EXPECT_EQ(RunA({kCli, "list"}, out), 2) << out;
  EXPECT_NE(out.find("choose one with -i"), std::string::npos) << out;
  EXPECT_NE(out.find("\tqvextra1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\t" + cfg().ifA + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("\\Device\\"), std::string::npos) << out;
}

TEST_F(CliNetnsTest, FailedOpensGiveOneLineOrThePermissionCure) {
  std::string out;
  EXPECT_EQ(RunA({kCli, "-i", "qvnosuch0", "identity", "ZK000001"}, out), 3) << out;
  EXPECT_EQ(out,
            "quorvel-cli: no interface qvnosuch0 on this PC; `quorvel-cli adapters` lists them\n");
  // Where no Ethernet adapter can be listed at all: the same one line, the name said once.
  EXPECT_EQ(RunA({"unshare", "--net", kCli, "-i", "eth9", "identity", "ZK000001"}, out), 3) << out;
  EXPECT_EQ(out, "quorvel-cli: no interface eth9 on this PC; `quorvel-cli adapters` lists them\n");

  // A search, which takes no device's lock: nobody has no lock folder of its own here.
  EXPECT_EQ(RunA({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", kCli, "-i",
                  cfg().ifA, "list"},
                 out),
            3)
      << out;
  EXPECT_NE(out.find("no permission to open the adapter " + cfg().ifA), std::string::npos) << out;
  // The capability goes to the opener the program would run, which holds none here: the one
  // beside it where its user sees it (not under a folder others cannot enter), else the
  // installed one.
  const std::filesystem::path folder = std::filesystem::path(kCli).parent_path();
  std::string opener = (folder / "quorvel-wire").string();
  if (RunCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "test", "-e",
                  opener}) != 0) {
    opener =
        (folder / QV_LIBEXEC_FROM_BIN / "quorvel" / "quorvel-wire").lexically_normal().string();
  }
  // The path as it stands in the printed command: quoted within its quoted script.
  EXPECT_NE(out.find("sudo sh -c 'f='\\''" + opener + "'\\''; "), std::string::npos) << out;
  EXPECT_EQ(out.find("NDISHOOK"), std::string::npos) << out;
}

}  // namespace
}  // namespace qv
