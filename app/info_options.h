// The options quorvel answers without a window: --help and --version print on standard
// output and end the program before the window system starts, so they need no display and
// bind no adapter. Any thread; makes no window.
#pragma once

#include <iosfwd>
#include <optional>

namespace qv {

// Looks for -h/--help or -V/--version among the arguments before a "--" (the first of them
// wins) and prints the help or "quorvel VERSION" on `out`. Returns the exit status (0), or
// nullopt when neither was given and the application should start.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out);

}  // namespace qv
