#include <windows.h>
//
#include <io.h>

#include "platform/terminal.h"

namespace qv {

// _isatty answers for any character device (NUL included); only a console takes a mode.
bool IsTerminal(int fd) {
  const intptr_t h = ::_get_osfhandle(fd);
  DWORD mode = 0;
  return h != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode) != 0;
}

size_t TerminalColumns(int fd) {
  const intptr_t h = ::_get_osfhandle(fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (h == -1 || !GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(h), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

}  // namespace qv
