// Runs the built quorvel-cli (or another program) in a directory and collects what a user
// would see. How a program is started is each system's own: cli_run_linux.cpp forks and
// execs, cli_run_win.cpp calls CreateProcess.
#pragma once

#include <string>
#include <vector>

#include "tests/support/file_text.h"

namespace qv::test {

struct CliResult {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out, err;
};

// Runs `program` with `args` in `cwd`, standard input closed (no terminal to ask on), and
// waits for it. Its state folder (the upgrade history) is `stateHome`, by default a folder
// ".state" in `cwd`: XDG_STATE_HOME on Linux, LOCALAPPDATA on Windows, so that a test never
// writes the user's. It runs in the C locale whatever the caller's, unless `env` says
// otherwise: each "NAME=VALUE" is set, each bare "NAME" removed. The rest of the
// environment is the caller's. A program that cannot be started gives status 127. Lines
// end in "\n" on both systems: a Windows program's "\r\n" is taken as one.
CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args, const std::string& stateHome = "",
                     const std::vector<std::string>& env = {});

// quorvel-cli, as above.
inline CliResult RunCli(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& stateHome = "",
                        const std::vector<std::string>& env = {}) {
  return RunProgram(QV_CLI_PATH, cwd, args, stateHome, env);
}

}  // namespace qv::test
