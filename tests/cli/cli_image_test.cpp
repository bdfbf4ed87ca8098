// quorvel-cli's info and keyword commands and its command line, run as a user runs them:
// the version of both programs, every kind of bad file with its reason, and the JSON
// document of each failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/file_digest.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/terminal_bytes.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::Bytes;
using test::CliResult;
using test::RunCli;

// Every error is exactly one line on standard error.
void ExpectOneErrorLine(const CliResult& r) {
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

std::time_t LocalNoon(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class CliTest : public ::testing::Test {
 protected:
  // An image with the header of the worked example, last written on 17 May 2000.
  std::string WriteExampleImage(const std::string& name, const Keyword& front = kDefaultKeyword,
                                const Keyword& back = kDefaultKeyword) {
    IdentityRecord rec = test::MakeRecord({{kBoardCode, {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x01}},
                                           {kDownloadControl, {0x00, 0x04}},
                                           {kProductId, {0x12, 0x34}},
                                           {kIdText, {'V', 'R', '-', '2', '0', '0'}}});
    std::string path = dir_.Write(name, test::MakeImage(rec, 4096, 1000, front, back));
    const std::time_t t = LocalNoon(2000, 5, 17);
    utimbuf times{t, t};
    ::utime(path.c_str(), &times);
    return path;
  }
  test::TempDir dir_;
};

const char kExampleLines[] =
    "Board Code : 0A4D71000001\n"
    "Code Segment : 1000\n"
    "Code Size : 256\n"
    "Download Control : 0004\n"
    "Function ID : 0000\n"
    "Function Mask : 0000\n"
    "Hardware Version : 0000\n"
    "Pid Version : 0002\n"
    "Product ID : 1234\n"
    "Product Mask : 0000\n"
    "Protocol ID : 0000\n"
    "Protocol Mask : 0000\n"
    "Version : 0120  2000, 05, 17\n"
    "Model : VR-200\n";

// The size and digest lines that follow the information, the digest as the system's
// library gives it (its answers to known vectors are checked in tests/platform).
std::string DigestLines(const std::string& path) {
  std::string error;
  const std::optional<FileDigest> digest = DigestFile(path, error);
  EXPECT_TRUE(digest) << error;
  const std::string sum = digest ? digest->sha256 : "";
  struct stat st {};
  ::stat(path.c_str(), &st);
  return "Size : " + std::to_string(st.st_size) + " bytes\nSHA-256 : " + sum + "\n";
}

TEST_F(CliTest, InfoPrintsTheSortedLinesThenSizeAndDigest) {
  const std::string path = WriteExampleImage("a.bin");
  CliResult r = RunCli(dir_.path(), {"info", "a.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kExampleLines + DigestLines(path));
  EXPECT_EQ(r.err, "");

  // -C moves to the directory first; FILE is taken relative to it.
  r = RunCli("/", {"-C", dir_.path(), "info", "a.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kExampleLines + DigestLines(path));

  r = RunCli(dir_.path(), {"--json", "info", "a.bin"});
  std::optional<test::Json> doc = test::ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  EXPECT_EQ((*doc)["size"], 4096);
  EXPECT_EQ("SHA-256 : " + (*doc)["sha256"].get<std::string>() + "\n",
            DigestLines(path).substr(DigestLines(path).find("SHA-256")));
}

// An image's model text and a file's name reach the terminal escaped, never as the
// controls they hold; the JSON keeps them exact.
TEST_F(CliTest, InfoShowsAnImagesControlsEscaped) {
  // ESC [2J, the 8-bit CSI (0x9B, U+009B in the record's Latin-1), a line feed, DEL.
  IdentityRecord rec = test::MakeRecord({{kIdText, {0x1B, '[', '2', 'J', 0x9B, '\n', 'x', 0x7F}}});
  dir_.Write("clear.bin", test::MakeImage(rec, 4096, 1000));
  CliResult r = RunCli(dir_.path(), {"info", "clear.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::RawControlBytes(r.out), "") << r.out;
  EXPECT_NE(r.out.find("\nModel : \\x1b[2J\\xc2\\x9b\\x0ax\\x7f\nSize : "), std::string::npos)
      << r.out;
  r = RunCli(dir_.path(), {"--json", "info", "clear.bin"});
  std::optional<test::Json> doc = test::ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  EXPECT_EQ((*doc)["identity"]["idTextString"], "\x1b[2J\xc2\x9b\nx\x7f");

#ifndef _WIN32
  // A file's name in the reason, escaped as one field on standard error only.
  const std::string name = "a\x1b[31m\x9b\n\t.bin";
  dir_.WriteText(name, "no header\n");
  r = RunCli(dir_.path(), {"info", name});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "File Access Error !\nquorvel-cli: a\\x1b[31m\\x9b\\x0a\\x09.bin: no image header "
            "(key word zArIkOn)\n");
  r = RunCli(dir_.path(), {"--json", "info", name});
  doc = test::ParseJson(r.out);
  ASSERT_TRUE(doc) << r.out;
  // As the document has it (a byte that is not UTF-8 becomes U+FFFD there), not escaped.
  EXPECT_EQ((*doc)["error"].get<std::string>().rfind("a\x1b[31m\xef\xbf\xbd\n\t.bin: ", 0), 0u)
      << r.out;
#endif
}

TEST_F(CliTest, InfoUsesTheKeyWordLoadedAtStart) {
  const std::string path = WriteExampleImage("k.bin", test::KeywordOf("QwErTyU"), kDefaultKeyword);
  EXPECT_EQ(RunCli(dir_.path(), {"info", "k.bin"}).status, 2);
  dir_.WriteText("VERSION.TXT", "QwErTyU");
  CliResult r = RunCli(dir_.path(), {"info", "k.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kExampleLines + DigestLines(path));
}

TEST_F(CliTest, ReadOnlyImageIsShown) {
  std::string path = WriteExampleImage("ro.bin");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(RunCli(dir_.path(), {"info", "ro.bin"}).status, 0);
}

TEST_F(CliTest, KeywordShowsAndStores) {
  struct Step {
    std::vector<std::string> args;
    int status;
    std::string out;
  } steps[] = {
      {{"keyword"}, 0, "zArIkOn\n"},
      {{"keyword", "N3w Wrd"}, 0, ""},
      {{"keyword"}, 0, "N3w Wrd\n"},
      {{"--json", "keyword"}, 0, "{\"ok\":true,\"keyword\":\"N3w Wrd\"}\n"},
      {{"keyword", "--", "-dashed"}, 0, ""},
      {{"keyword"}, 0, "-dashed\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args.back());
    CliResult r = RunCli(dir_.path(), s.args);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(dir_.Read("version.txt"), Bytes({'-', 'd', 'a', 's', 'h', 'e', 'd'}));
}

TEST_F(CliTest, KeywordOfAnotherLengthIsRefusedAndTheFileUnchanged) {
  dir_.WriteText("Version.txt", "0123456789");
  for (const char* word : {"sixsix", "eight888", ""}) {
    SCOPED_TRACE(word);
    CliResult r = RunCli(dir_.path(), {"keyword", word});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "The valid length of Key Word for Binary file is 7 characters!\n");
    EXPECT_EQ(dir_.Read("Version.txt"), Bytes({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  }
  EXPECT_EQ(RunCli(dir_.path(), {"keyword"}).out, "0123456\n");
}

TEST_F(CliTest, BadUsageAndBadInputAreStatusTwoWithOneLine) {
  dir_.WriteText("plain.bin", std::string(500, 'x'));
  struct Case {
    std::vector<std::string> args;
    const char* err;  // the whole line, or "" to check only that it is one line
  } cases[] = {
      {{"info"}, "quorvel-cli: info: expected one FILE (see quorvel-cli info --help)\n"},
      {{"info", "a", "b"}, ""},
      {{"keyword", "abcdefg", "x"}, ""},
      {{}, ""},
      {{"frobnicate"}, ""},
      {{"--bogus", "info"}, ""},
      {{"-C"}, ""},
      {{"-C", "/no/such/dir", "keyword"}, ""},
      {{"--pace-ms", "fast", "keyword"}, ""},
      {{"--json=1", "keyword"}, ""},
      {{"--sha256", "abc", "upgrade", "ZK000001", "a.bin"}, ""},
      {{"--sha256", std::string(64, '0'), "info", "a.bin"},
       "quorvel-cli: info: --sha256 is not an option of this command (see quorvel-cli info "
       "--help)\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    CliResult r = RunCli(dir_.path(), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ExpectOneErrorLine(r);
    if (*c.err) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST_F(CliTest, HelpForTheToolAndEachCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* contains;
  } cases[] = {
      {{"--help"}, "info FILE"},
      {{"-h"}, "keyword [WORD]"},
      {{"info", "--help"}, "Usage: quorvel-cli [OPTION]... info FILE"},
      {{"--help", "keyword"}, "Usage: quorvel-cli [OPTION]... keyword [WORD]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contains);
    CliResult r = RunCli(dir_.path(), c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.contains), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  bool exists = true;
  dir_.Read("version.txt", &exists);
  EXPECT_FALSE(exists);  // help changes nothing
}

TEST(VersionTest, BothProgramsPrintTheirNameAndTheProjectsVersion) {
  test::TempDir dir;
  for (const std::string& program : {std::string(QV_CLI_PATH), std::string(QV_SIM_PATH)}) {
    // The file's name without the ".exe" of Windows.
    std::string name = program.substr(program.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
      name.resize(name.size() - 4);
    for (const char* option : {"--version", "-V"}) {
      CliResult r = test::RunProgram(program, dir.path(), {option});
      EXPECT_EQ(r.status, 0) << name << " " << option;
      EXPECT_EQ(r.out, name + " 2.02\n") << option;
      EXPECT_EQ(r.err, "");
    }
  }
}

// Each kind of bad file: the known message, then the line that names the file and says why;
// nothing blocks on a device or a FIFO.
TEST_F(CliTest, EachKindOfBadFileGivesItsReason) {
  dir_.WriteText("plain.bin", "no header here, just text\n");
  dir_.WriteText("empty.bin", "");
  ::mkdir(dir_.File("folder.bin").c_str(), 0755);
  WriteExampleImage("locked.bin");
  ::chmod(dir_.File("locked.bin").c_str(), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"missing.bin", "missing.bin: No such file or directory"},
      {"folder.bin", "folder.bin: Is a directory"},
      {"empty.bin", "empty.bin: no image header (key word zArIkOn)"},
      {"plain.bin", "plain.bin: no image header (key word zArIkOn)"},
      {"locked.bin", "locked.bin: Permission denied"},
  };
#ifndef _WIN32
  // A FIFO and a device, neither a regular file.
  ::mkfifo(dir_.File("pipe.bin").c_str(), 0644);
  cases.push_back({"pipe.bin", "pipe.bin: not a regular file"});
  cases.push_back({"/dev/zero", "/dev/zero: not a regular file"});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Root reads whatever the mode says.
    if (c.path == "locked.bin" && ::geteuid() == 0) continue;
    CliResult r = RunCli(dir_.path(), {"info", c.path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "File Access Error !\nquorvel-cli: " + c.reason + "\n");

    CliResult j = RunCli(dir_.path(), {"--json", "info", c.path});
    EXPECT_EQ(j.status, 2);
    std::optional<test::Json> doc = test::ParseJson(j.out);
    ASSERT_TRUE(doc) << j.out;
    EXPECT_EQ((*doc)["ok"], false);
    EXPECT_EQ((*doc)["error"], c.reason);
    EXPECT_EQ((*doc)["message"], "File Access Error !");
  }
}

// An image its segment cannot reach whole (the 16-bit segment would wrap and its later
// blocks overwrite its first) is refused before the wire is even bound, with its size and
// the limit.
TEST_F(CliTest, AnImageLongerThanItsSegmentReachesIsRefusedBeforeAnyFrame) {
  IdentityRecord rec = test::MakeRecord({{kCodeSegment, {0xE0, 0xFF}}});
  dir_.Write("long.bin", test::MakeImage(rec, 4096, 1000));
  CliResult r =
      RunCli(dir_.path(), {"--demo", "-C", dir_.path(), "upgrade", "ZK000001", "long.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "File Access Error !\nquorvel-cli: long.bin is 4096 bytes; from segment FFE0 the "
            "frames reach 512 bytes (its later blocks would wrap the segment and overwrite its "
            "first)\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, EveryFailureHasItsJsonDocumentAndNoLineTrailingBlanks) {
  dir_.WriteText("Version.txt", "0123456789");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;  // a part of it
  } cases[] = {
      {{"--json", "frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"--json", "--bogus", "info"}, 2, "unknown option '--bogus'"},
      {{"--json", "info"}, 2, "expected one FILE"},
      {{"--json", "identity", "nobody"}, 2, "is not a device name or MAC address"},
      {{"--json", "keyword", "short"}, 2, "The valid length of Key Word"},
      {{"--json", "-C", "/no/such/dir", "keyword"}, 2, "cannot change to the directory"},
      {{"--json", "upgrade", "--all", "a", "b"}, 2, "at most one FILE with --all"},
      // The options of one command, given to another.
      {{"--json", "--long", "info", "a.bin"}, 2, "info: --long is not an option of this command"},
      {{"--json", "list", "--jobs=2"}, 2, "list: --jobs is not an option of this command"},
      // Refused before any adapter is looked for.
      {{"--json", "upgrade", "ZK000001,nobody"}, 2, "'nobody' is not a device name or MAC"},
      {{"--json", "upgrade", "ZK000001,ZK000002", "missing.bin"}, 2, "File Access Error !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    CliResult r = RunCli(dir_.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::optional<test::Json> doc = test::ParseJson(r.out);
    ASSERT_TRUE(doc) << r.out;
    EXPECT_EQ((*doc)["ok"], false);
    EXPECT_EQ((*doc)["status"], c.status);
    EXPECT_NE((*doc)["message"].get<std::string>().find(c.message), std::string::npos) << r.out;
    EXPECT_TRUE((*doc)["error"].is_string());
    EXPECT_EQ(r.err.find(" \n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qv
