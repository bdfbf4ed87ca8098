#include "cli/progress/fleet_progress.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/output/text.h"
#include "cli/progress/progress.h"
#include "platform/terminal_text.h"

namespace qv::cli {

// One device's line: the last figure, and what was last shown in a pipe.
class FleetProgress::Line final : public ProgressView {
 public:
  Line(FleetProgress& owner, size_t index) : owner_(owner), index_(index) {}
  void Show(const ProgressFigure& f) override {
    figure_ = f;
    owner_.Update(index_);
  }
  // The final text comes with FleetProgress::Finish.
  void Finish(const ProgressFigure& last, bool) override { figure_ = last; }

  ProgressFigure figure_;
  std::string final_;
  TransferPhase shownPhase_ = TransferPhase::kStart;
  int shownTenth_ = -1;

 private:
  FleetProgress& owner_;
  size_t index_;
};

FleetProgress::FleetProgress(std::ostream& out, bool terminal, std::vector<std::string> devices)
    : out_(out), terminal_(terminal), devices_(std::move(devices)) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    lines_.push_back(std::make_unique<Line>(*this, i));
    width_ = std::max(width_, devices_[i].size());
  }
}

FleetProgress::~FleetProgress() = default;

ProgressView& FleetProgress::View(size_t i) { return *lines_[i]; }

std::string FleetProgress::LineText(size_t i) const {
  const Line& l = *lines_[i];
  std::string name = devices_[i];
  name.resize(width_, ' ');
  if (!l.final_.empty()) return name + "  " + l.final_;
  const int percent = l.figure_.percent;
  std::string text = name + "  " + ProgressBar(percent, 20) + " " + std::to_string(percent) + " %";
  if (!l.figure_.label.empty()) text += std::string("  ") + _(l.figure_.label.c_str());
  return text;
}

void FleetProgress::Redraw() {
  if (drawn_) out_ << "\x1b[" << lines_.size() << 'A';
  // A line that wrapped would throw the cursor-up count off: each is cut to the width.
  const size_t columns = StderrColumns();
  for (size_t i = 0; i < lines_.size(); ++i) {
    out_ << '\r' << FitToColumns(LineText(i), columns) << "\x1b[K\n";
  }
  out_ << std::flush;
  drawn_ = true;
}

void FleetProgress::Update(size_t i) {
  Line& l = *lines_[i];
  if (terminal_) {
    // Many devices report every block each: the screen is redrawn a few times a second.
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
    lastDraw_ = now;
    Redraw();
    return;
  }
  const int tenth = l.figure_.percent / 10;
  if (l.figure_.phase == l.shownPhase_ && tenth == l.shownTenth_) return;
  l.shownPhase_ = l.figure_.phase;
  l.shownTenth_ = tenth;
  out_ << LineText(i) << '\n' << std::flush;
}

void FleetProgress::Finish(size_t i, const std::string& text) {
  lines_[i]->final_ = TerminalText(text);
  if (terminal_) {
    Redraw();
  } else {
    out_ << LineText(i) << '\n' << std::flush;
  }
}

}  // namespace qv::cli
