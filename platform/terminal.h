// Whether a file descriptor is a terminal, and how wide it is. No state; any thread.
#pragma once

#include <cstddef>

namespace qv {

// True when `fd` is a terminal (a console on Windows).
bool IsTerminal(int fd);
// The columns of the terminal on `fd`, or 0 when it is not one or does not say.
size_t TerminalColumns(int fd);

}  // namespace qv
