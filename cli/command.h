// The commands of quorvel-cli. Each lives in its own cmd_*.cpp (cli/commands/, or the folder
// of its own pieces: cli/upgrade/, cli/history/) and is reached through one function named
// after it; Commands() lists them in the order --help shows.
//
//   namespace { int RunFoo(const Invocation& inv) { ... }
//   const Command kFoo{"foo", "foo ARG", "one-line summary", "details...", RunFoo}; }
//   const Command& FooCommand() { return kFoo; }
#pragma once

#include <iosfwd>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options/options.h"
#include "image/keyword.h"
#include "platform/clock.h"

namespace qv::cli {

// What a run has written so far: main() writes the failure document of --json only when
// the command wrote no document of its own.
struct RunRecord {
  bool documentWritten = false;
  std::set<std::string> unreadableTold;  // images the walk could not read, warned of once
};

// What a command is run with.
struct Invocation {
  const GlobalOptions& options;
  const std::vector<std::string>& args;  // the words after the command name
  std::ostream& out;
  std::ostream& err;
  RunRecord& record;
  // The process's clock, which every session and wait of the command keeps time by.
  Clock& clock;
  // The key word in force: the key word file's of the working directory, set by main() once
  // it has changed to that directory.
  Keyword keyword = kDefaultKeyword;
  // The upgrade history the command reads and writes: the user's (HistoryFilePath) unless
  // main() set the demonstration's own.
  std::string historyPath{};
};

struct Command {
  const char* name;
  const char* usage;              // "info FILE"
  const char* summary;            // one line for the tool's --help
  const char* help;               // the command's --help text after its usage line
  int (*run)(const Invocation&);  // returns the exit status
};

const Command& AdaptersCommand();
const Command& HistoryCommand();
const Command& IdentityCommand();
const Command& InfoCommand();
const Command& KeywordCommand();
const Command& ListCommand();
const Command& MatchCommand();
const Command& UpgradeCommand();

using CommandGetter = const Command& (*)();
// Every command, in the order the tool's --help lists them.
std::span<const CommandGetter> Commands();
// The command called `name`, or nullptr.
const Command* FindCommand(std::string_view name);

}  // namespace qv::cli
