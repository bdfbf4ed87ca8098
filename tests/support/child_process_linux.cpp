// The child as a spawned copy of /proc/self/exe, its standard output a pipe.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

extern char** environ;

namespace qv::test {
namespace {

using namespace child_process_internal;

class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(pid_t pid, int out) : pid_(pid), out_(out) {}
  ~LinuxChild() override {
    // Kill also reaps the child, so no zombie is left behind.
    Kill();
    ::close(out_);
  }

  long Pid() const override { return static_cast<long>(pid_); }

  std::string NextWord() override {
    std::string word;
    // Output past the first word stays in buffered_, so if one read brings two words, the second
    // call returns without reading the pipe.
    while (!TakeWord(buffered_, word)) {
      char buf[512];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "";
      buffered_.append(buf, static_cast<size_t>(n));
    }
    return word;
  }

  void Kill() override {
    // Once reaped, the pid may belong to another process and must not be signalled.
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    Wait();
  }

  int Wait() override {
    // A child can be reaped only once, so status_ is kept for later calls. An exit with 3 gives 3;
    // a death by SIGKILL gives -1.
    if (!reaped_) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  const pid_t pid_;
  const int out_;
  std::string buffered_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& role) {
  char self[4096];
  // readlink writes no terminator, so one byte is kept free for it.
  const ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return nullptr;
  self[len] = '\0';
  int pipeFds[2];
  // Neither end survives exec in the child; the dup2 below gives it a copy on standard output
  // without that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;

  std::vector<std::string> env{std::string(kRoleVariable) + "=" + role};
  // A role this process was itself given is left out, so the child finds only its own.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind(std::string(kRoleVariable) + "=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  // Pointers are taken only once env has stopped growing, as growth could move the strings.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = CurrentTestFilter();
  char* argv[] = {self, filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // With the parent's write end closed, NextWord can see end of file when the child is gone.
  if (err != 0) {
    ::close(pipeFds[0]);
    return nullptr;
  }
  return std::make_unique<LinuxChild>(pid, pipeFds[0]);
}

}  // namespace qv::test
