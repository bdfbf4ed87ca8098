// The console a window program was started from. Main thread, before any other output.
#pragma once

namespace qv {

// Points standard output and error at the console of the process that started this one
// when they lead nowhere, as for a program of the window subsystem started from cmd.exe,
// which gets no console of its own. Output already sent to a file or a pipe stays there;
// without such a console, and on Linux, nothing changes.
void ReachStartingConsole();

}  // namespace qv
