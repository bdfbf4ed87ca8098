// The --help texts of quorvel-cli: the tool's (its commands and every option) and each
// command's, in the user's language. Their option lines are made from the table of options.
// One thread, once the catalogue is chosen.
#pragma once

#include <iosfwd>

#include "cli/command.h"

namespace qv::cli {

// The tool's help: usage, commands, options, exit statuses.
void PrintToolHelp(std::ostream& out);

// `c`'s help: its usage line, its text, and the options that belong to it, if any.
void PrintCommandHelp(std::ostream& out, const Command& c);

}  // namespace qv::cli
