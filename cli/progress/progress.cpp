#include "cli/progress/progress.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/output/text.h"
#include "platform/terminal.h"
#include "platform/text_columns.h"
#include "protocol/protocol_state.h"

namespace qv::cli {
namespace {

constexpr int kSearchRoundSeconds = 6;
constexpr int kStderr = 2;

}  // namespace

bool StderrIsTerminal() { return IsTerminal(kStderr); }

size_t StderrColumns() {
  const size_t columns = TerminalColumns(kStderr);
  return columns == 0 ? 80 : columns;
}

std::string FitToColumns(const std::string& text, size_t columns) {
  const size_t most = columns > 1 ? columns - 1 : 1;
  if (TextColumns(text) <= most) return text;
  // The byte where character number `most` starts.
  size_t seen = 0, cut = 0;
  for (; cut < text.size(); ++cut) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
    if (seen == most) break;
    ++seen;
  }
  return text.substr(0, cut);
}

void StatusLine::Show(const std::string& whole) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string text =
      terminal_ ? FitToColumns(whole, columns_ ? columns_ : StderrColumns()) : whole;
  // The engine reports after every block, but the text changes about once in five: an
  // unchanged text is already on show, in place or as the last line.
  if (text == last_ && (open_ || !terminal_)) return;
  // One write per change: the stream may be unbuffered, where each << is a system call.
  std::string draw;
  if (terminal_) {
    // In columns, not bytes: padding by bytes would run past the edge after umlauts.
    const size_t width = TextColumns(text);
    draw.reserve(2 * text.size() + drawn_ + 2);
    draw += '\r';
    draw += text;
    if (drawn_ > width) {
      draw.append(drawn_ - width, ' ');
      draw += '\r';
      draw += text;
    }
    drawn_ = width;
    open_ = true;
  } else {
    draw.reserve(text.size() + 1);
    draw += text;
    draw += '\n';
  }
  out_.write(draw.data(), static_cast<std::streamsize>(draw.size()));
  last_ = text;
  out_.flush();
}

void StatusLine::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) {
    // Built by appending: GCC 12's -Wrestrict misreads a literal + temporary string.
    std::string wipe;
    wipe.reserve(drawn_ + 2);
    wipe += '\r';
    wipe.append(drawn_, ' ');
    wipe += '\r';
    out_.write(wipe.data(), static_cast<std::streamsize>(wipe.size()));
    out_.flush();
  }
  open_ = false;
  drawn_ = 0;
  last_.clear();
}

void StatusLine::End() {
  std::lock_guard<std::mutex> lock(mu_);
  if (open_) {
    out_ << '\n';
    out_.flush();
  }
  open_ = false;
  drawn_ = 0;
  last_.clear();
}

Ticker::Ticker(StatusLine& line, std::function<std::string(int)> text)
    : line_(line), text_(std::move(text)) {
  line_.Show(text_(0));
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mu_);
    for (int second = 1;; ++second) {
      if (cv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) return;
      line_.Show(text_(second));
    }
  });
}

void Ticker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string SearchCountdownText(int elapsedSeconds) {
  if (elapsedSeconds <= kSearchRoundSeconds) {
    return FillIn(_("Searching for devices under type %s: %s s left"),
                  {"0x0000", std::to_string(kSearchRoundSeconds - elapsedSeconds)});
  }
  const int left = std::max(0, 2 * kSearchRoundSeconds - elapsedSeconds);
  return FillIn(_("Nobody answered under %s; searching under %s: %s s left"),
                {"0x0000", "0x8888", std::to_string(left)});
}

int IdentityBudgetSeconds() {
  return static_cast<int>((uint32_t{kRetries} * kTimeoutUnitMs + 999) / 1000);
}

std::string IdentityWaitText(const std::string& device, int elapsedSeconds) {
  const int budget = IdentityBudgetSeconds();
  return FillIn(_("Reading the identity of %s... %s of %s s"),
                {device, std::to_string(std::min(elapsedSeconds, budget)), std::to_string(budget)});
}

std::string ProgressBar(int pos, int width) {
  pos = std::clamp(pos, 0, 100);
  const int full = pos * width / 100;
  std::string bar;
  bar.reserve(static_cast<size_t>(width) + 2);
  bar += '[';
  bar.append(static_cast<size_t>(full), '#');
  bar.append(static_cast<size_t>(width - full), '.');
  bar += ']';
  return bar;
}

}  // namespace qv::cli
