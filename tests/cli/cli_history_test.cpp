// The upgrade history as quorvel-cli keeps and shows it, with --demo: the times and the MAC
// address in an upgrade's document, a line per device's session read back by `history` from
// the demonstration's own record (the user's stays as it was), and a history that cannot be
// written, which leaves the upgrade done with one warning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "platform/user_cache.h"
#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/terminal_bytes.h"
#include "tests/image/image_builders.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

using test::CliResult;
using test::Json;
using test::ParseJson;
using test::RunCli;

constexpr size_t kSmallImage = 1024;
const std::regex kIsoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

class CliHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const DemoImage& image : MakeDemoSet(kSmallImage).images) {
      dir_.Write(image.fileName, image.bytes);
    }
  }
  CliResult Run(std::vector<std::string> args, const std::string& stateHome = "") {
    args.insert(args.begin(), {"--demo", "-C", dir_.path(), "--pace-ms", "0"});
    return RunCli(dir_.path(), args, stateHome.empty() ? state_.path() : stateHome);
  }
  static std::string Image(size_t i) { return MakeDemoSet(kSmallImage).images[i].fileName; }
  std::string Digest(size_t i) {
    std::string error;
    const std::optional<FileDigest> digest = DigestFile(dir_.File(Image(i)), error);
    EXPECT_TRUE(digest) << error;
    return digest ? digest->sha256 : "";
  }

  test::TempDir dir_;
  test::TempDir state_;
};

TEST_F(CliHistoryTest, AnUpgradesDocumentNamesTheMacAndTheSessionsTimes) {
  CliResult done = Run({"--json", "-q", "upgrade", "ZK000001", Image(0)});
  ASSERT_EQ(done.status, 0) << done.err;
  std::optional<Json> doc = ParseJson(done.out);
  ASSERT_TRUE(doc) << done.out;
  EXPECT_EQ((*doc)["mac"], "0a:4d:71:00:00:01");
  const std::string started = (*doc)["started"], ended = (*doc)["ended"];
  EXPECT_TRUE(std::regex_match(started, kIsoTime)) << started;
  EXPECT_TRUE(std::regex_match(ended, kIsoTime)) << ended;
  EXPECT_LE(started, ended);  // one offset: the texts sort as the times do

  // Refused before any session: the address, but no times.
  CliResult refused = Run({"--json", "-q", "upgrade", "ZK000002", Image(1)});
  EXPECT_EQ(refused.status, 1);
  doc = ParseJson(refused.out);
  ASSERT_TRUE(doc) << refused.out;
  EXPECT_EQ((*doc)["mac"], "0a:4d:71:00:00:02");
  EXPECT_TRUE((*doc)["started"].is_null());
  EXPECT_TRUE((*doc)["ended"].is_null());
}

TEST_F(CliHistoryTest, EachSessionLeavesALineThatHistoryShows) {
  CliResult empty = Run({"--json", "history"});
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_EQ((*ParseJson(empty.out))["entries"].size(), 0u);

  ASSERT_EQ(Run({"-q", "upgrade", "ZK000001", Image(0)}).status, 0);
  // An older image refused without a terminal: no session, no line.
  ASSERT_EQ(Run({"-q", "upgrade", "ZK000002", Image(1)}).status, 1);
  ASSERT_EQ(Run({"-q", "--yes", "--no-confirm", "upgrade", "ZK000002", Image(1)}).status, 0);

  CliResult all = Run({"--json", "history"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::optional<Json> doc = ParseJson(all.out);
  ASSERT_TRUE(doc) << all.out;
  // The demonstration's own file, whatever spelling of the path each side has (Windows'
  // "Z:\\tmp\\..."); nothing in the user's.
  const std::string file = (*doc)["file"];
  EXPECT_EQ(CanonicalPath(file), CanonicalPath(dir_.File("history.jsonl"))) << file;
  EXPECT_EQ(CanonicalPath(state_.File("quorvel/history.jsonl")), "") << "not made";
  const Json& entries = (*doc)["entries"];
  ASSERT_EQ(entries.size(), 2u);
  const Json& first = entries[0];
  EXPECT_TRUE(std::regex_match(first["started"].get<std::string>(), kIsoTime)) << first;
  EXPECT_EQ(first["program"], "quorvel-cli");
  EXPECT_EQ(first["programVersion"], "2.02");
  EXPECT_FALSE(first["adapter"].get<std::string>().empty());
  EXPECT_EQ(first["device"], "ZK000001");
  EXPECT_EQ(first["mac"], "0a:4d:71:00:00:01");
  EXPECT_EQ(first["versionBefore"], "0105");
  EXPECT_EQ(first["image"]["path"], CanonicalPath(dir_.File(Image(0))));
  EXPECT_EQ(first["image"]["size"], kSmallImage);
  EXPECT_EQ(first["image"]["sha256"], Digest(0));
  EXPECT_EQ(first["image"]["version"], "0201");
  EXPECT_EQ(first["outcome"], "done");
  EXPECT_EQ(first["result"], 0);
  EXPECT_EQ(first["message"], "Aggiornamento riuscito !");
  EXPECT_EQ(first["versionAfter"], "0201");
  EXPECT_EQ(first["confirmed"], true);
  EXPECT_GE(first["seconds"].get<double>(), 0);
  const Json& second = entries[1];
  EXPECT_EQ(second["device"], "ZK000002");
  EXPECT_TRUE(second["versionAfter"].is_null()) << "--no-confirm reads nothing back";
  EXPECT_EQ(second["confirmed"], false);

  // DEVICE in each spelling the other commands take.
  for (const char* spelling : {"ZK000002", "zk000002", "0A-4D-71-00-00-02", "0a:4d:71:00:00:02"}) {
    SCOPED_TRACE(spelling);
    CliResult one = Run({"history", spelling});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(std::regex_match(
        one.out, std::regex(R"(\S+\tZK000002\t0300 -> -\t)" + Image(1) + "\tdone\n")))
        << one.out;
  }
  CliResult table = Run({"history"});
  EXPECT_TRUE(std::regex_search(table.out, std::regex(R"(^\S+\tZK000001\t0105 -> 0201\t)")))
      << table.out;
  EXPECT_LT(table.out.find("ZK000001"), table.out.find("ZK000002")) << "newest last";

  EXPECT_EQ(Run({"history", "nonsense"}).status, 2);
  CliResult help = Run({"history", "--help"});
  // The user's own file, in the path form of the system the program runs on.
  const size_t here = help.out.find("here: ");
  ASSERT_NE(here, std::string::npos) << help.out;
  const std::string shown = help.out.substr(here + 6, help.out.find('\n', here) - here - 6);
  EXPECT_NE(shown.find(std::filesystem::path(state_.path()).filename().string()), std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("history.jsonl")) << shown;
  EXPECT_NE(help.out.find("With --demo the demonstration keeps a history of its own"),
            std::string::npos)
      << help.out;
}

// The table is one line per entry, its columns whole, whatever a field holds: line feeds,
// tabs and a terminal's controls are shown escaped, and the JSON keeps them as they are. A
// line that is no entry is counted, not shown.
TEST_F(CliHistoryTest, NoFieldBreaksTheTableOrReachesTheTerminal) {
  HistoryEntry e;
  e.record.started = std::chrono::system_clock::time_point(
      std::chrono::seconds(IsoTimeSeconds("2026-12-18T20:41:05+01:00").value()));
  e.record.device = "ZK000010";
  e.record.versionBefore = "01\x1b[31m";
  e.record.imagePath = "/images/new\nline\t\x1b[2J\xc2\x9b.bin";
  e.record.outcome = UpgradeOutcome::kFailed;
  dir_.WriteText("history.jsonl", HistoryLine(e) + "{\"time\": \"2026-12\n");
  CliResult r = Run({"history"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StartedText(e.record) +
                       "\tZK000010\t01\\x1b[31m -> -\t"
                       "new\\x0aline\\x09\\x1b[2J\\xc2\\x9b.bin\tfailed\n");
  EXPECT_EQ(test::RawControlBytes(r.out + r.err), "") << r.out << r.err;
  EXPECT_NE(r.err.find("1 line(s) of"), std::string::npos) << r.err;

  r = Run({"--json", "history"});
  std::optional<Json> doc = ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  EXPECT_EQ((*doc)["entries"][0]["image"]["path"], e.record.imagePath);
  EXPECT_EQ((*doc)["entries"][0]["versionBefore"], e.record.versionBefore);
}

TEST_F(CliHistoryTest, AnUnwritableHistoryLeavesTheFleetDoneWithOneWarning) {
  // A folder where the history file should be: no line can be appended, even by root.
  ASSERT_EQ(::mkdir(dir_.File("history.jsonl").c_str(), 0700), 0);
  CliResult r = Run({"--yes", "upgrade", "--all"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ZK000001  0105 -> 0201  done"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZK000002  0300 -> 0200  done"), std::string::npos) << r.out;
  const std::string warning = "warning: the upgrade history cannot be written";
  const size_t at = r.err.find(warning);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said once: " << r.err;
  EXPECT_NE(r.err.find("history.jsonl", at), std::string::npos) << "with the reason: " << r.err;
}

}  // namespace
}  // namespace qv
