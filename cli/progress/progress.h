// What quorvel-cli shows on standard error while it waits: a countdown during the device
// search and a line while an identity read waits (an upgrade's progress is in
// cli/progress/upgrade_progress.h).
//
// On a terminal the line is redrawn in place (carriage return, padded over the old text)
// and ended when the wait ends; elsewhere (a pipe, a file) each new text is one plain line.
// A StatusLine may be written from a Ticker's thread and the main thread; it locks.
#pragma once

#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

namespace qv::cli {

// True when file descriptor 2 is a terminal.
bool StderrIsTerminal();
// The columns of the terminal on file descriptor 2; 80 when it does not say.
size_t StderrColumns();
// `text` cut to at most `columns` - 1 characters (never inside a UTF-8 character), so that
// a line redrawn in place never wraps onto the next.
std::string FitToColumns(const std::string& text, size_t columns);

class StatusLine {
 public:
  // On a terminal each text is cut to `columns` (0: the terminal's width when it is shown),
  // so a redraw never wraps into a new line.
  StatusLine(std::ostream& out, bool terminal, size_t columns = 0)
      : out_(out), terminal_(terminal), columns_(columns) {}
  ~StatusLine() { End(); }

  // Shows `text`: redrawn in place on a terminal; elsewhere one line. Either way nothing is
  // written when it equals the text on show (after End() every text is new).
  void Show(const std::string& text);
  // Ends an in-place line with a line end so that later output starts on a fresh line.
  void End();
  // Wipes an in-place line (the wait it showed is over); nothing elsewhere.
  void Clear();
  // The columns a text is fitted to on a terminal; 0 elsewhere (no limit).
  size_t Columns() const {
    if (!terminal_) return 0;
    return columns_ ? columns_ : StderrColumns();
  }

 private:
  std::mutex mu_;
  std::ostream& out_;
  const bool terminal_;
  const size_t columns_;
  std::string last_;
  size_t drawn_ = 0;  // columns of the in-place line now on the terminal
  bool open_ = false;
};

// Calls `text(elapsedSeconds)` at once and then once a second on its own thread and shows
// the result on `line`, until Stop() or destruction. This is only the display's pace: no
// protocol timing depends on it.
class Ticker {
 public:
  Ticker(StatusLine& line, std::function<std::string(int)> text);
  ~Ticker() { Stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  void Stop();

 private:
  StatusLine& line_;
  std::function<std::string(int)> text_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The search's countdown text. The search asks under type 0x0000 for six seconds and, only
// when nobody answered, under 0x8888 for six more: the count runs from 6 for the first
// round (0 at its sixth second), then counts the second round down to 0.
std::string SearchCountdownText(int elapsedSeconds);
// The longest an identity read waits for a silent device: its 60 tries, in whole seconds.
int IdentityBudgetSeconds();
// The identity read's waiting text for `device`, with where it stops: "... 12 of 60 s".
std::string IdentityWaitText(const std::string& device, int elapsedSeconds);
// The bar at `pos` (0 to 100, clamped) `width` cells wide: "[#####.....]".
std::string ProgressBar(int pos, int width = 30);

}  // namespace qv::cli
