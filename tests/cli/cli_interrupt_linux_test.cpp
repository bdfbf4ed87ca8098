// quorvel-cli's interrupt deferral as a user meets it: signals sent to a --demo upgrade while
// its writes go. The uploads are paced so that a signal lands during the writes. POSIX
// signals: Linux only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/json_reader.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::Slurp;

size_t CountLines(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// quorvel-cli run in the background, its output in files of `dir`.
struct Background {
  pid_t pid = -1;
  std::string out, err;
};

Background Start(const std::string& dir, const std::vector<std::string>& args) {
  Background b{-1, dir + "/bg.out", dir + "/bg.err"};
  // A previous run's text must not answer the next run's wait.
  ::unlink(b.out.c_str());
  ::unlink(b.err.c_str());
  b.pid = ::fork();
  if (b.pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(b.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(b.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    // The run's history stays in the test's folder.
    if (::setenv("XDG_STATE_HOME", (dir + "/.state").c_str(), 1) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(QV_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QV_CLI_PATH, argv.data());
    ::_exit(127);
  }
  return b;
}

// Waits (at most 20 s) for `text` in the file; false when it never came.
bool AwaitText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (Slurp(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ExitStatus(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

class DemoInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 16 KiB: 66 frames at 10 ms, long enough for the signals to land during the writes.
    for (const DemoImage& image : MakeDemoSet().images) dir_.Write(image.fileName, image.bytes);
  }
  Background StartUpgrade(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--demo", "-C", dir_.path(), "--pace-ms", "10", "upgrade",
                                   "ZK000001", MakeDemoSet().images[0].fileName});
    return Start(dir_.path(), options);
  }
  test::TempDir dir_;
};

TEST_F(DemoInterruptTest, OneRequestOfEachKindDuringTheWritesIsRiddenThrough) {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(s);
    Background b = StartUpgrade();
    ASSERT_TRUE(AwaitText(b.err, "Aggiornamento in corso...")) << Slurp(b.err);
    ASSERT_EQ(::kill(b.pid, s), 0);
    EXPECT_EQ(ExitStatus(b.pid), 0) << Slurp(b.err);
    EXPECT_EQ(Slurp(b.out), "Aggiornamento riuscito !\nZK000001: 0105 -> 0201\n");
    EXPECT_EQ(CountLines(Slurp(b.err), "twice more within 5 s"), 1u) << Slurp(b.err);
  }
}

TEST_F(DemoInterruptTest, ThreeRequestsWithinASecondAbandonBeforeTheReset) {
  Background b = StartUpgrade();
  ASSERT_TRUE(AwaitText(b.err, "Aggiornamento in corso...")) << Slurp(b.err);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(::kill(b.pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(ExitStatus(b.pid), 130);
  const std::string err = Slurp(b.err);
  EXPECT_NE(err.find("ZK000001 is left half-written and must be upgraded again"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("Reseting Target"), std::string::npos) << err;
  EXPECT_EQ(Slurp(b.out), "");
}

// What the session had done when the third request came, not when its last words were
// made: the document and the history line count the frames and name the block. The line is
// the demonstration's own, and the user's history stays as it was.
TEST_F(DemoInterruptTest, AnAbandonedUpgradeCountsWhatItHadDone) {
  Background b = StartUpgrade({"--json"});
  ASSERT_TRUE(AwaitText(b.err, "Aggiornamento in corso...")) << Slurp(b.err);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // some 20 frames
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(::kill(b.pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(ExitStatus(b.pid), 130) << Slurp(b.err);
  const std::optional<test::Json> doc = test::ParseJson(Slurp(b.out));
  ASSERT_TRUE(doc) << Slurp(b.out);
  EXPECT_EQ((*doc)["outcome"], "abandoned");
  EXPECT_EQ((*doc)["phase"], "write");
  EXPECT_GE((*doc)["framesSent"].get<int>(), 5) << *doc;
  ASSERT_TRUE((*doc)["block"].is_number()) << *doc;
  EXPECT_GE((*doc)["block"].get<int>(), 3) << *doc;
  EXPECT_GE((*doc)["seconds"].get<double>(), 0.05) << *doc;
  // The demonstration keeps its own record, in its folder; the user's history is untouched.
  EXPECT_NE(::access((dir_.path() + "/.state/quorvel/history.jsonl").c_str(), F_OK), 0);
  const std::string history = Slurp(dir_.path() + "/history.jsonl");
  const size_t last = history.rfind('\n', history.size() - 2);
  const std::optional<test::Json> line =
      test::ParseJson(history.substr(last == std::string::npos ? 0 : last + 1));
  ASSERT_TRUE(line) << history;
  EXPECT_EQ((*line)["outcome"], "abandoned");
  for (const char* key : {"phase", "block", "framesSent", "seconds"}) {
    EXPECT_EQ((*line)[key], (*doc)[key]) << key << ": read by the same request";
  }
}

}  // namespace
}  // namespace qv
