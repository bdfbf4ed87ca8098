// quorvel-cli's wire commands run as a user runs them, with --demo: the in-process virtual
// wire and its two emulated devices, on real time. Each test's folder holds small images of
// the demonstration set (so --demo writes none) and uploads run with --pace-ms 0, so a run
// takes a fraction of a second; only the device search takes its six seconds.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_digest.h"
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
using test::Slurp;

// The size fixes numbers checked further down: two blocks of 512 bytes make two writes and two
// verifies in an upgrade, and the JSON progress of a finished one must end at this many bytes.
constexpr size_t kSmallImage = 1024;  // two blocks

// googletest builds a new fixture object for each TEST_F, so dir_ and the images in it belong to
// one test alone.
class DemoCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const DemoImage& image : MakeDemoSet(kSmallImage).images) {
      dir_.Write(image.fileName, image.bytes);
    }
  }
  // Takes the arguments by value, so the options put in front stay out of the caller's list, which
  // the bad-usage test uses a second time.
  CliResult Run(std::vector<std::string> args) {
    // -C: without it --demo works in a folder of its own.
    args.insert(args.begin(), {"--demo", "-C", dir_.path()});
    return RunCli(dir_.path(), args);
  }
  // New and old describe the image against the device it suits. Image 0 holds version 0201 for
  // ZK000001, which runs 0105; image 1 holds 0200 for ZK000002, which already runs 0300, so
  // installing it is a step back.
  static std::string NewImage() { return MakeDemoSet(kSmallImage).images[0].fileName; }
  static std::string OldImage() { return MakeDemoSet(kSmallImage).images[1].fileName; }

  test::TempDir dir_;
};

// Counts occurrences of part, not lines; the two agree only when part ends in the line's newline.
// The search resumes one character after each hit, so overlapping hits count too.
size_t CountLines(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(DemoCliTest, ListPrintsSortedNamesAndCountsDownInPlainLines) {
  CliResult r = Run({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output carries the names alone; the countdown goes to standard error, so the list can
  // be piped.
  EXPECT_EQ(r.out, "ZK000001\nZK000002\n");
  // Not a terminal: one plain line a second, no carriage returns; the devices answered
  // under 0x0000, so the count never speaks of the second round.
  EXPECT_NE(r.err.find("0x0000: 6 s left\n"), std::string::npos) << r.err;
  // The run is on real time, so the count is a lower bound: 6 down to 0 would give seven lines,
  // and five are enough to pass.
  EXPECT_GE(CountLines(r.err, " s left\n"), 5u) << r.err;
  EXPECT_EQ(r.err.find("0x8888"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);

  CliResult j = Run({"--json", "-q", "list", "--long"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.err, "");  // -q: no countdown, no waiting lines
  // ParseJson gives an empty optional for text that is not JSON, so the assertion has to come
  // before doc is dereferenced.
  std::optional<Json> doc = ParseJson(j.out);
  ASSERT_TRUE(doc) << j.out;
  ASSERT_EQ((*doc)["devices"].size(), 2u);
  const Json& second = (*doc)["devices"][1];
  EXPECT_EQ(second["name"], "ZK000002");
  // The name holds the last three bytes of the MAC as six hex digits: 00:00:02 after 0a:4d:71 is
  // ZK000002.
  EXPECT_EQ(second["mac"], "0a:4d:71:00:00:02");
  EXPECT_EQ(second["type"], "0x0000");
  EXPECT_EQ(second["version"], "0300");
  EXPECT_EQ(second["image"], OldImage());  // the walk pairs by hardware, not by version
  EXPECT_EQ((*doc)["devices"][0]["model"], "VELTRA R100");
  EXPECT_EQ((*doc)["devices"][0]["image"], NewImage());
}

TEST_F(DemoCliTest, IdentityPrintsTheRecordWithoutADate) {
  CliResult r = Run({"identity", "ZK000002"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out, "\n"), 13u);
  // rfind with position 0 can match only at the very start, so a result of 0 means the output
  // begins with this text.
  EXPECT_EQ(r.out.rfind("Board Code : 4D3230300002\n", 0), 0u) << r.out;
  // The newline straight after 0300 is what proves that no date follows. In the info test the same
  // line goes on after the version.
  EXPECT_NE(r.out.find("\nVersion : 0300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Reading the identity of ZK000002"), std::string::npos);

  // The MAC that list --json prints, in three spellings, names the same device.
  for (const char* mac : {"0a:4d:71:00:00:01", "0A-4D-71-00-00-01", "0A:4d:71:00:00:01"}) {
    CliResult j = Run({"--json", "identity", mac});
    ASSERT_EQ(j.status, 0) << mac << j.err;
    std::optional<Json> doc = ParseJson(j.out);
    ASSERT_TRUE(doc) << j.out;
    EXPECT_EQ((*doc)["device"], "ZK000001");
    EXPECT_EQ((*doc)["identity"]["version"], "0105");
    EXPECT_EQ((*doc)["identity"]["idTextString"], "VELTRA R100");
  }
}

TEST_F(DemoCliTest, MatchChoosesTheImageThatSuitsTheDevice) {
  CliResult r = Run({"match", "0a-4d-71-00-00-01"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Three lines in a fixed order: the image chosen, the version the device runs, the version in
  // the image.
  EXPECT_EQ(r.out, NewImage() + "\n0105\n0201\n");
  // The catalogue was rewritten with both images.
  EXPECT_EQ(CountLines(test::Slurp(dir_.File("Bin.id")), ".bin\r\n"), 2u);
}

TEST_F(DemoCliTest, UpgradeSucceedsWithProgressAndItsOutcomeInJson) {
  CliResult r = Run({"--pace-ms", "0", "upgrade", "ZK000001", NewImage()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The result goes to standard output and the progress to standard error, so this comparison is
  // exact although bars were drawn.
  EXPECT_EQ(r.out, "Aggiornamento riuscito !\nZK000001: 0105 -> 0201\n");
  EXPECT_NE(r.err.find("Aggiornamento in corso... ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Verifica dispositivo... ["), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Aggiornamento riuscito [" + std::string(30, '#') + "] 100 %"),
            std::string::npos)
      << r.err;

  CliResult j = Run({"--json", "--pace-ms", "0", "upgrade", "ZK000001", NewImage()});
  ASSERT_EQ(j.status, 0) << j.err;
  std::optional<Json> doc = ParseJson(j.out);
  ASSERT_TRUE(doc) << j.out;
  EXPECT_EQ((*doc)["outcome"], "done");
  EXPECT_EQ((*doc)["ok"], true);
  EXPECT_EQ((*doc)["result"], 0);
  EXPECT_EQ((*doc)["framesSent"], 6);  // start, 2 writes, 2 verifies, reset
  EXPECT_GE((*doc)["seconds"].get<double>(), 0);
  EXPECT_EQ((*doc)["message"], "Aggiornamento riuscito !");
  // The version is read back from the device after the reset, and confirmed depends on that
  // reading, not on the transfer having ended well.
  EXPECT_EQ((*doc)["versionAfter"], "0201");
  EXPECT_EQ((*doc)["confirmed"], true);

  // Without the read-back the upgrade still counts as a success: status 0, but the version after
  // it is null and confirmed is false.
  CliResult skip =
      Run({"--json", "--no-confirm", "--pace-ms", "0", "upgrade", "ZK000001", NewImage()});
  ASSERT_EQ(skip.status, 0) << skip.err;
  EXPECT_TRUE((*ParseJson(skip.out))["versionAfter"].is_null());
  EXPECT_EQ((*ParseJson(skip.out))["confirmed"], false);
}

TEST_F(DemoCliTest, JsonProgressLinesRiseAndEndAt100) {
  CliResult r =
      Run({"--progress=json", "--pace-ms", "0", "upgrade", "0A-4D-71-00-00-01", NewImage()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Json> lines;
  std::istringstream err(r.err);
  // Each line of standard error has to parse, so a plain notice or waiting line printed among the
  // progress lines fails the test.
  for (std::string line; std::getline(err, line);) {
    std::optional<Json> doc = ParseJson(line);
    ASSERT_TRUE(doc) << "not a JSON line: " << line;
    lines.push_back(*doc);
  }
  ASSERT_GE(lines.size(), 3u);
  // Equal neighbours are allowed, since a change of phase can report the same percentage again;
  // only a fall is an error.
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_GE(lines[i]["percent"], lines[i - 1]["percent"]);
  }
  EXPECT_EQ(lines.back()["percent"], 100);
  // The device was given by its MAC, yet the lines carry its list name.
  EXPECT_EQ(lines.back()["device"], "ZK000001");
  // The image's own bytes of the phase: those verified of the image's size.
  EXPECT_EQ(lines.back()["total"], kSmallImage);
  EXPECT_EQ(lines.back()["done"], kSmallImage);
}

// Several devices show their progress as one does: JSON lines, each device's rising to 100.
TEST_F(DemoCliTest, JsonProgressLinesOfAFleet) {
  // --all takes in ZK000002, whose image 0200 is older than its 0300. With no terminal to ask on,
  // --yes is needed or that device would be refused.
  CliResult r = Run({"--yes", "--progress=json", "--pace-ms", "0", "upgrade", "--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::vector<Json>> lines;
  std::istringstream err(r.err);
  for (std::string line; std::getline(err, line);) {
    std::optional<Json> doc = ParseJson(line);
    ASSERT_TRUE(doc) << "not a JSON line: " << line;
    // Lines of the two devices may interleave, so they are sorted by device first. The order
    // within each device is kept, and that is the order checked below.
    lines[(*doc)["device"].get<std::string>()].push_back(*doc);
  }
  ASSERT_EQ(lines.size(), 2u) << r.err;
  for (const auto& [device, docs] : lines) {
    SCOPED_TRACE(device);
    ASSERT_GE(docs.size(), 3u);
    for (size_t i = 1; i < docs.size(); ++i) {
      EXPECT_GE(docs[i]["percent"], docs[i - 1]["percent"]);
    }
    EXPECT_EQ(docs.back()["percent"], 100);
    EXPECT_EQ(docs.back()["phase"], "done");
    EXPECT_EQ(docs.back()["done"], kSmallImage);
  }
}

TEST_F(DemoCliTest, AnOlderImageIsRefusedWithoutATerminalUnlessYes) {
  // A refusal ends with status 1, unlike the bad usage below, which ends with 2. It comes before
  // the first frame, hence no write label and framesSent 0.
  CliResult refused = Run({"--json", "upgrade", "ZK000002", OldImage()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("Aggiornamento in corso"), std::string::npos);
  std::optional<Json> doc = ParseJson(refused.out);
  ASSERT_TRUE(doc) << refused.out;
  EXPECT_EQ((*doc)["outcome"], "refused");
  EXPECT_EQ((*doc)["ok"], false);
  EXPECT_EQ((*doc)["framesSent"], 0);

  CliResult yes = Run({"--yes", "--pace-ms", "0", "upgrade", "ZK000002", OldImage()});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.out, "Aggiornamento riuscito !\nZK000002: 0300 -> 0200\n");
}

TEST_F(DemoCliTest, BadUsageAndUnsuitableInputStopWithStatusTwo) {
  // This file exists but has no image header. It must give the same message as a missing file.
  dir_.WriteText("plain.bin", "no header here");
  // The refused device words each break one rule: a wrong prefix, five digits after ZK instead of
  // six, a G among the hex digits, and five MAC bytes instead of six.
  const struct {
    std::vector<std::string> args;
    std::string err;  // a part of the one error line
  } cases[] = {
      {{"identity"}, "expected one DEVICE"},
      {{"identity", "YK000001"}, "is not a device name or MAC address"},
      {{"identity", "ZK00001"}, "is not a device name or MAC address"},
      {{"identity", "0A4D7100000G"}, "is not a device name or MAC address"},
      {{"identity", "0a:4d:71:00:00"}, "is not a device name or MAC address"},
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
    // With --json the same failure is one document.
    std::vector<std::string> json = c.args;
    // --json goes in front, so it is read before the faulty option of the last case, and that
    // failure is reported as a document too.
    json.insert(json.begin(), "--json");
    std::optional<Json> doc = ParseJson(Run(json).out);
    ASSERT_TRUE(doc) << c.args[0];
    EXPECT_EQ((*doc)["ok"], false);
    EXPECT_EQ((*doc)["status"], 2);
  }
}

TEST_F(DemoCliTest, Sha256RefusesAnotherImageBeforeTheWire) {
  std::string error;
  // The expected sum is taken from the image on disk, so the test holds no fixed digest that a
  // change to the demo images would break.
  const std::optional<FileDigest> digest = DigestFile(dir_.File(NewImage()), error);
  ASSERT_TRUE(digest) << error;
  const std::string sum = digest->sha256;
  std::string upper = sum;
  // toupper is defined only for unsigned char values and EOF, hence the cast before the call.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Sixty-four letters a are a well-formed SHA-256, so the run gets past the option's format and
  // fails on the comparison with the file.
  CliResult wrong = Run({"--sha256", std::string(64, 'a'), "upgrade", "ZK000001", NewImage()});
  EXPECT_EQ(wrong.status, 2);
  // One line and no identity wait before it: nothing was sent.
  EXPECT_EQ(wrong.err, "quorvel-cli: " + NewImage() + ": its SHA-256 is " + sum + ", not the " +
                           std::string(64, 'a') + " asked for; nothing was sent\n");
  CliResult json =
      Run({"--json", "--sha256", std::string(64, 'a'), "upgrade", "ZK000001", NewImage()});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ((*ParseJson(json.out))["ok"], false);

  // Even the right sum is refused when no FILE is named.
  CliResult noFile = Run({"--sha256", sum, "upgrade", "ZK000001"});
  EXPECT_EQ(noFile.status, 2);
  EXPECT_NE(noFile.err.find("--sha256 needs FILE"), std::string::npos) << noFile.err;

  // The sum is accepted in capitals, so its comparison ignores case.
  CliResult right = Run({"--pace-ms", "0", "--sha256", upper, "upgrade", "ZK000001", NewImage()});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, "Aggiornamento riuscito !\nZK000001: 0105 -> 0201\n");
}

TEST_F(DemoCliTest, InfoJsonOfADemoImage) {
  CliResult r = Run({"--json", "info", NewImage()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::optional<Json> doc = ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  EXPECT_EQ((*doc)["file"], NewImage());
  ASSERT_EQ((*doc)["lines"].size(), 13u);
  // The lines keep the text form; the document's date is ISO 8601.
  EXPECT_EQ((*doc)["lines"][12].get<std::string>().rfind("Version : 0201  ", 0), 0u);
  EXPECT_TRUE(
      std::regex_match((*doc)["date"].get<std::string>(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}")))
      << (*doc)["date"];
  EXPECT_EQ((*doc)["identity"]["version"], "0201");
  EXPECT_EQ((*doc)["identity"]["codeSegment"], "1000");
}

TEST_F(DemoCliTest, AdaptersListsTheVirtualWireAlone) {
  CliResult r = Run({"adapters"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CountLines(r.out, "\n"), 2u);  // the header and the wire
  // The columns are separated by tabs, and the wire, being the only adapter, has index 0.
  EXPECT_EQ(r.out.rfind("index\tdescription\tname\n0\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\tvwire0\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv
