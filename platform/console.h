// The console a program writes to and reads its user's answers from. Main thread.
#pragma once

#include <memory>
#include <string>

namespace qv {

// Points standard output and error at the console of the process that started this one
// when they lead nowhere, as for a program of the window subsystem started from cmd.exe,
// which gets no console of its own. Output already sent to a file or a pipe stays there;
// without such a console, and on Linux, nothing changes. Before any other output.
void ReachStartingConsole();

// While it lives, std::cout and std::cerr write the UTF-8 text they are given to a Windows
// console as the console's own characters (WriteConsoleW), whatever its code page; to a
// file or a pipe they keep writing the UTF-8 bytes through the C runtime. The console's
// code pages are left as they are. On Linux nothing changes. At most one at a time; made
// before the streams' first output, it flushes them and puts their buffers back when it goes.
class ConsoleText {
 public:
  ConsoleText();
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};

// One line of the user's answer from standard input, as UTF-8 without its line end: from a
// Windows console through ReadConsoleW, else through std::cin. False at the end of input.
bool ReadAnswerLine(std::string& line);

}  // namespace qv
