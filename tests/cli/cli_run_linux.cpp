// RunProgram over fork and execv: the child sets its environment, its folder and its
// standard handles, then becomes the program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/cli/cli_run.h"

namespace qv::test {

// Output goes to files rather than pipes, so the parent can wait for the child first and read
// afterwards; a long output cannot fill a pipe and block both.
CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args, const std::string& stateHome,
                     const std::vector<std::string>& env) {
  char tmpl[] = "/tmp/qv_cli_out_XXXXXX";
  std::string outdir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  const std::string out_path = outdir + "/out", err_path = outdir + "/err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed setup ends with 127, the same status as a failed execv. _exit skips the exit
    // handlers and buffered output that fork copied from the test process.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    const std::string state = stateHome.empty() ? cwd + "/.state" : stateHome;
    if (::setenv("XDG_STATE_HOME", state.c_str(), 1) != 0) ::_exit(127);
    // Nor this PC's record of its devices.
    if (::setenv("QUORVEL_STORE_DIR", (state + "/store").c_str(), 1) != 0) ::_exit(127);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // Applied after the defaults, so an entry can replace or remove them. The first '=' splits:
    // "A=b=c" sets A to "b=c".
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(e.c_str());
      } else {
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The pointers borrow from program and args, which outlive the execv call; execv needs the
    // closing null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  CliResult r;
  int st = 0;
  // A child ended by a signal, or a failed fork, leaves status at -1.
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  ::rmdir(outdir.c_str());
  return r;
}

}  // namespace qv::test
