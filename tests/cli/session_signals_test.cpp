// The interrupt deferral, in child processes that raise the signals themselves on a clock the
// test sets: what the first request says, when three abandon the session, and that every
// signal acts as before once the deferral is dropped.
#include "cli/upgrade/session_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace qv::cli {
namespace {

int64_t g_fakeNow = 0;
int64_t FakeNow() { return g_fakeNow; }

struct Request {
  int signal;
  int64_t atMs;
};

struct ChildRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  int killedBy = 0;     // the signal that ended it, else 0
  std::string err;
};

// In a child: defers, raises each request at its time, drops the deferral, raises `after` (0 for
// none) and exits 0.
// `now`, when set, is told to the deferral before the requests (what is being written).
ChildRun RunChild(const std::vector<Request>& requests, int after = 0,
                  const std::function<void(InterruptDeferral&)>& now = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    InterruptDeferral::SetClock(FakeNow);
    {
      InterruptDeferral deferral({"ZK000001"}, fds[1], /*terminal=*/false);
      if (now) now(deferral);
      for (const Request& r : requests) {
        g_fakeNow = r.atMs;
        ::raise(r.signal);
      }
    }
    if (after != 0) ::raise(after);
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) run.err.append(buf, size_t(n));
  ::close(fds[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  if (WIFEXITED(st)) run.exitStatus = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) run.killedBy = WTERMSIG(st);
  return run;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(InterruptDeferralTest, RequestsAreDeferredUntilThreeComeWithinFiveSeconds) {
  const struct {
    const char* what;
    std::vector<Request> requests;
    int exitStatus;
    size_t notices;  // lines of a first request
  } cases[] = {
      {"one of each, far apart", {{SIGINT, 0}, {SIGTERM, 6000}, {SIGHUP, 12000}}, 0, 3},
      {"a closed pipe", {{SIGPIPE, 0}, {SIGPIPE, 1}, {SIGPIPE, 2}}, 0, 0},
      {"two within 5 s", {{SIGINT, 0}, {SIGINT, 4999}}, 0, 1},
      {"the first falls out of the window", {{SIGINT, 0}, {SIGINT, 3000}, {SIGINT, 5000}}, 0, 1},
      {"three within a second", {{SIGINT, 0}, {SIGINT, 300}, {SIGINT, 600}}, kExitAbandoned, 1},
      {"mixed kinds", {{SIGHUP, 0}, {SIGTERM, 2000}, {SIGINT, 4000}}, kExitAbandoned, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = RunChild(c.requests);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(Count(run.err, InterruptNoticeText({"ZK000001"})), c.notices) << run.err;
    const bool abandoned = c.exitStatus == kExitAbandoned;
    EXPECT_EQ(run.err.find("half-written") != std::string::npos, abandoned) << run.err;
  }
  EXPECT_NE(InterruptNoticeText({"ZK000001"}).find("twice more within 5 s"), std::string::npos);
  EXPECT_NE(AbandonText({"ZK000001"}).find("ZK000001 is left half-written"), std::string::npos);
}

// The lines say what runs when the request comes: several devices in the plural, and once
// only read-backs run, that they end and that nothing is left half-written.
TEST(InterruptDeferralTest, TheLinesFollowWhatRuns) {
  const std::vector<Request> one = {{SIGINT, 0}}, three = {{SIGINT, 0}, {SIGINT, 1}, {SIGINT, 2}};
  const struct {
    const char* what;
    std::vector<std::string> writing;
    bool readingBack;
    std::vector<Request> requests;
    std::vector<std::string> said, notSaid;
  } cases[] = {
      {"two written",
       {"ZK000001", "ZK000002"},
       false,
       three,
       {"ZK000001, ZK000002 are being written; the upgrades go on",
        "upgrades abandoned: ZK000001, ZK000002 are left half-written"},
       {" is being written"}},
      {"read-backs alone", {}, true, one, {"the read-backs end now"}, {"being written"}},
      {"read-backs, abandoned",
       {},
       true,
       three,
       {"ended at once; no device was being written"},
       {"half-written", "being written;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run =
        RunChild(c.requests, 0, [&c](InterruptDeferral& d) { d.Say(c.writing, c.readingBack); });
    for (const std::string& s : c.said) EXPECT_NE(run.err.find(s), std::string::npos) << run.err;
    for (const std::string& s : c.notSaid) {
      EXPECT_EQ(run.err.find(s), std::string::npos) << run.err;
    }
  }
}

TEST(InterruptDeferralTest, SignalsActAsBeforeOnceTheDeferralIsDropped) {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    const ChildRun run = RunChild({}, s);
    EXPECT_EQ(run.killedBy, s);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace qv::cli
