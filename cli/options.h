// The command line of quorvel-cli: global options, the command name and its words.
//
// Options may stand before or after the command; "--" ends them. Pure parsing: nothing is
// opened or changed here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

struct GlobalOptions {
  std::string directory;            // -C/--directory; empty for the current one
  std::string interface;            // -i/--interface; empty when not given
  bool yes = false;                 // -y/--yes
  bool json = false;                // --json
  std::optional<unsigned> pace_ms;  // --pace-ms N
  bool demo = false;                // --demo
  bool all = false;                 // --all (upgrade)
  unsigned jobs = 0;                // --jobs N (upgrade); 0: all at once
};

struct ParsedCommandLine {
  GlobalOptions options;
  bool help = false;    // --help/-h anywhere
  std::string command;  // empty when none was given
  std::vector<std::string> args;
};

// Parses argv[1..argc-1]. On a bad option or value returns nullopt and sets `error` to one
// line describing it.
std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv,
                                                  std::string& error);

}  // namespace qv::cli
