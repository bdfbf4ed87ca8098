// The command table of quorvel-cli. Each command lives in its own cli/cmd_*.cpp and adds
// itself with a static CommandRegistrar; main() looks commands up by name. The table is
// filled before main() runs and only read afterwards; one thread.
//
//   namespace { int RunFoo(const Invocation& inv) { ... }
//   const CommandRegistrar kFoo({"foo", "foo ARG", "one-line summary", "details...", RunFoo}); }
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/options.h"

namespace qv::cli {

// What a run has written so far: main() writes the failure document of --json only when
// the command wrote no document of its own.
struct RunRecord {
  bool documentWritten = false;
};

// What a command is run with.
struct Invocation {
  const GlobalOptions& options;
  const std::vector<std::string>& args;  // the words after the command name
  std::ostream& out;
  std::ostream& err;
  RunRecord& record;
};

struct Command {
  const char* name;
  const char* usage;              // "info FILE"
  const char* summary;            // one line for the tool's --help
  const char* help;               // the command's --help text after its usage line
  int (*run)(const Invocation&);  // returns the exit status
};

// The commands in the order they registered.
const std::vector<Command>& AllCommands();
// The command named `name`, or nullptr.
const Command* FindCommand(const std::string& name);

class CommandRegistrar {
 public:
  explicit CommandRegistrar(const Command& command);
};

}  // namespace qv::cli
