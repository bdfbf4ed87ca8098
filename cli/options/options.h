// The command line of quorvel-cli: the options, the command name and its words.
//
// Options may stand before or after the command; "--" ends them. Most options are the
// tool's; a few belong to some commands, as their row in cli/options/option_table.h says. Parsed
// with getopt_long, as veltra-sim's are. Pure parsing: nothing is opened or changed here. One
// thread (getopt keeps its state in globals).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output/text.h"

namespace qv::cli {

// How an upgrade's progress is shown on standard error.
enum class ProgressMode {
  kAuto,   // a bar redrawn in place on a terminal, plain lines elsewhere
  kLines,  // plain lines: at each change of phase and every 10 %
  kJson,   // one JSON object a line
  kNone,   // nothing (-q)
};

struct GlobalOptions {
  std::string directory;                        // -C/--directory; empty for the current one
  std::string interface;                        // -i/--interface; empty when not given
  bool yes = false;                             // -y/--yes
  bool json = false;                            // --json
  std::optional<unsigned> pace_ms;              // --pace-ms N
  bool demo = false;                            // --demo
  bool quiet = false;                           // -q/--quiet: no progress, no waiting lines
  bool verbose = false;                         // -v/--verbose
  ProgressMode progress = ProgressMode::kAuto;  // --progress=MODE; -q makes it kNone
  bool noConfirm = false;                       // --no-confirm: no identity read after the reset
  bool all = false;                             // --all: upgrade every device one search finds
  std::optional<unsigned> jobs;                 // --jobs N: at most N sessions at once
  bool reinstall = false;                       // --reinstall: write a device already current
  bool dryRun = false;                          // --dry-run (upgrade): the plan, no write
  bool longList = false;                        // -l/--long (list)
  std::optional<std::string> sha256;            // --sha256 HEX (upgrade), lower-case
};

struct OptionRow;  // cli/options/option_table.h

struct ParsedCommandLine {
  GlobalOptions options;
  std::vector<const OptionRow*> given;  // each option given, as written
  bool help = false;                    // --help/-h anywhere
  bool version = false;                 // --version/-V anywhere
  std::string command;                  // empty when none was given
  std::vector<std::string> args;
};

// Parses argv[1..argc-1]. On a bad option or value returns nullopt and sets `error` to one
// line describing it (without the tool's name).
std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, Text& error);

// True when argv asks for JSON output ("--json" before any "--"), for the document of a
// command line that did not parse.
bool WantsJson(int argc, const char* const* argv);

}  // namespace qv::cli
