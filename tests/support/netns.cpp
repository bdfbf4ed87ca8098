/*
 * Builds and removes namespace pairs by running `ip` as a child process, and moves single threads
 * between namespaces with setns(). RunCommand starts a program, drains its output and yields its
 * exit status; Ip adds the failed command line to an error text. NetnsPair::Create takes its steps
 * through Ip and leaves cleanup to the destructor, which deletes whatever names are still in
 * config_. UniqueVethPair and RemoveStaleNetns share the name layout of Prefix, so a later run can
 * read the process id back out of a name.
 */
#include "tests/support/netns.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qv {
namespace {

constexpr char kRunNetns[] = "/run/netns/";

std::string Prefix(const std::string& tag) { return "qv" + tag + "-"; }

// Opens without O_CREAT, so a missing file gives false instead of being made. A short write counts
// as failure too.
bool WriteFile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Runs an `ip` command; on failure appends what it said to `error`.
bool Ip(const std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  if (RunCommand(argv, &output) == 0) return true;
  std::string line;
  for (const std::string& a : argv) line += a + " ";
  error += line + "failed: " + output;
  return false;
}

void TurnOffIpv6(const std::string& ns) {
  ScopedNetns inside(ns);
  if (!inside.ok()) return;
  // Missing when the kernel has no IPv6, and then there is nothing to turn off.
  for (const char* conf : {"all", "default"}) {
    WriteFile(std::string("/proc/sys/net/ipv6/conf/") + conf + "/disable_ipv6", "1");
  }
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv, std::string* output) {
  // argv[0] is read below, and posix_spawnp needs a program name.
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of the child; the copies that dup2 makes on
  // standard output and error do not carry the flag and stay open there.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go before the read loop, or read() would never see the end of the
  // output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    if (output) *output = argv[0] + ": " + std::strerror(rc);
    return -1;
  }
  std::string text;
  char buf[512];
  ssize_t n;
  // Drained before waitpid: a child that fills the pipe blocks until someone reads, so waiting
  // first could hang both. An interrupted read is tried again.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (output) *output = text;
  // A child ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunInNetns(const std::string& ns, const std::vector<std::string>& argv, std::string* output) {
  std::vector<std::string> full = {"ip", "netns", "exec", ns};
  full.insert(full.end(), argv.begin(), argv.end());
  return RunCommand(full, output);
}

std::string NetnsUnavailableReason() {
  if (geteuid() != 0) return "not root (namespaces and veth pairs need root)";
  std::string output;
  if (RunCommand({"ip", "-V"}, &output) != 0) return "no usable ip command: " + output;
  return "";
}

bool NetnsRequired() {
  const char* v = std::getenv("QV_REQUIRE_NETNS");
  return v && std::strcmp(v, "1") == 0;
}

// For tag "w", process 1234 and the first call, id is "1234-0": the namespaces are "qvw-1234-0-a"
// and "qvw-1234-0-b", the interfaces "qvw12340a" and "qvw12340b". The cut to 14 characters comes
// before the end letter, so the two ends of a pair keep different names.
VethPairConfig UniqueVethPair(const std::string& tag) {
  static std::atomic<int> counter{0};
  const std::string id = std::to_string(getpid()) + "-" + std::to_string(counter++);
  VethPairConfig c;
  c.nsA = Prefix(tag) + id + "-a";
  c.nsB = Prefix(tag) + id + "-b";
  std::string compact = id;
  compact.erase(std::remove(compact.begin(), compact.end(), '-'), compact.end());
  // "qv" + tag + pid + counter + end letter stays within the 15 characters of a name.
  c.ifA = ("qv" + tag + compact).substr(0, 14) + "a";
  c.ifB = ("qv" + tag + compact).substr(0, 14) + "b";
  c.macA = {0x02, 0x51, 0x56, 0x00, 0x00, 0x0a};
  c.macB = {0x02, 0x51, 0x56, 0x00, 0x00, 0x0b};
  return c;
}

std::unique_ptr<NetnsPair> NetnsPair::Create(const VethPairConfig& c, std::string& error) {
  error.clear();
  // Owned from the start, so each early return below runs the destructor. A name is cleared first
  // when its namespace was not made here, because the destructor deletes every name that is not
  // empty.
  std::unique_ptr<NetnsPair> pair(new NetnsPair(c));
  if (!Ip({"netns", "add", c.nsA}, error)) {
    pair->config_.nsA.clear();  // not ours to remove
    pair->config_.nsB.clear();
    return nullptr;
  }
  if (!Ip({"netns", "add", c.nsB}, error)) {
    pair->config_.nsB.clear();
    return nullptr;
  }
  // Done before the link exists, since a new interface takes its IPv6 settings from "default" at
  // creation.
  TurnOffIpv6(c.nsA);
  TurnOffIpv6(c.nsB);
  // Made inside the namespaces: the ends never appear among the machine's own interfaces.
  if (!Ip({"-n", c.nsA, "link", "add", c.ifA, "address", FormatMac(c.macA), "type", "veth", "peer",
           "name", c.ifB, "address", FormatMac(c.macB), "netns", c.nsB},
          error) ||
      !Ip({"-n", c.nsA, "link", "set", c.ifA, "up"}, error) ||
      !Ip({"-n", c.nsB, "link", "set", c.ifB, "up"}, error)) {
    return nullptr;
  }
  return pair;
}

NetnsPair::~NetnsPair() {
  std::string ignored;
  for (const std::string& ns : {config_.nsA, config_.nsB}) {
    if (!ns.empty()) Ip({"netns", "del", ns}, ignored);
  }
}

ScopedNetns::ScopedNetns(const std::string& ns) {
  // The thread's own entry, not /proc/self, which shows the main thread's namespace. It is opened
  // before the move, while it still names the place to return to.
  home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home_ < 0) {
    error_ = std::string("cannot open this thread's namespace: ") + std::strerror(errno);
    return;
  }
  int target = open((kRunNetns + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0) {
    error_ = "cannot open namespace " + ns + ": " + std::strerror(errno);
    return;
  }
  if (setns(target, CLONE_NEWNET) != 0) {
    error_ = "cannot enter namespace " + ns + ": " + std::strerror(errno);
  } else {
    moved_ = true;
  }
  // The descriptor is needed only for setns(); a thread that moved keeps the namespace alive by
  // being in it.
  close(target);
}

ScopedNetns::~ScopedNetns() {
  // Going home cannot fail for a namespace this thread was in; abort rather than let the
  // rest of the run work in the wrong one.
  if (moved_ && setns(home_, CLONE_NEWNET) != 0) std::abort();
  if (home_ >= 0) close(home_);
}

void RemoveStaleNetns(const std::string& tag) {
  const std::string prefix = Prefix(tag);
  DIR* dir = opendir(kRunNetns);
  if (!dir) return;
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
    // Signal 0 only asks whether the process exists. ESRCH means it is gone, while EPERM means it
    // runs under another account, so its namespace stays. A name with no number after the prefix
    // parses as 0 and is skipped, which also keeps kill() from addressing a process group.
    if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  closedir(dir);
  std::string ignored;
  // Deleted after the scan, so the folder does not change while readdir() walks it.
  for (const std::string& name : stale) Ip({"netns", "del", name}, ignored);
}

}  // namespace qv
