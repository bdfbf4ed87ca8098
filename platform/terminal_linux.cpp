/*
 * Asks the kernel about the terminal behind a descriptor, through isatty and the TIOCGWINSZ
 * request.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace qv {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

size_t TerminalColumns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

}  // namespace qv
