/*
 * Turns each device's phase text and bar position into a share of the whole upgrade and prints one
 * line per device. Data arrives through the display that Display hands out: its UpdateData calls
 * Update, which on a terminal redraws the whole block of lines and elsewhere appends a line only
 * when there is news. Finish then puts a closing text in place of that device's bar.
 */
#include "cli/fleet_progress.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/progress.h"

namespace qv::cli {

// The position is clamped first, so no value can leave its phase's half: 60 gives 30 while writing
// and 80 while verifying. A status that matches no phase, the empty one included, gives 0.
int OverallPercent(const std::string& status, int position) {
  const int p = std::clamp(position, 0, 100);
  if (status == kStatusWriting) return p / 2;
  if (status == kStatusVerifying) return 50 + p / 2;
  if (status == kStatusResetting) return 99;
  if (status == kStatusDone) return 100;
  return 0;
}

// One device's display: the engine's texts and bar, and what was last shown in a pipe.
class FleetProgress::Line final : public ProgressDisplay {
 public:
  Line(FleetProgress& owner, size_t index) : owner_(owner), index_(index) {}
  void SetPosition(int pos) override { pos_ = pos; }
  void UpdateData() override { owner_.Update(index_); }

  int pos_ = 0;
  std::string final_;
  std::string shownStatus_;
  // No real tenth is -1, so the first update in a pipe is printed even at 0 % with an empty
  // status.
  int shownTenth_ = -1;

 private:
  FleetProgress& owner_;
  size_t index_;
};

// Lines are held by pointer, so the references Display gives out stay valid while the vector
// grows.
FleetProgress::FleetProgress(std::ostream& out, bool terminal, std::vector<std::string> devices)
    : out_(out), terminal_(terminal), devices_(std::move(devices)) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    lines_.push_back(std::make_unique<Line>(*this, i));
    width_ = std::max(width_, devices_[i].size());
  }
}

// Defined here because destroying the lines needs the complete Line type.
FleetProgress::~FleetProgress() = default;

ProgressDisplay& FleetProgress::Display(size_t i) { return *lines_[i]; }

std::string FleetProgress::LineText(size_t i) const {
  const Line& l = *lines_[i];
  std::string name = devices_[i];
  name.resize(width_, ' ');
  if (!l.final_.empty()) {
    return name + "  " + l.final_;
  }
  const int percent = OverallPercent(l.m_strStatus, l.pos_);
  std::string text = name + "  " + ProgressBar(percent, 20) + " " + std::to_string(percent) + " %";
  if (!l.m_strStatus.empty()) text += "  " + l.m_strStatus;
  return text;
}

void FleetProgress::Redraw() {
  // After a draw the cursor rests below the block, so with three devices it goes up three lines
  // first. Each line is erased to its end, or a shorter text would leave remains of a longer one.
  if (drawn_) out_ << "\x1b[" << lines_.size() << 'A';
  for (size_t i = 0; i < lines_.size(); ++i) out_ << '\r' << LineText(i) << "\x1b[K\n";
  out_ << std::flush;
  drawn_ = true;
}

void FleetProgress::Update(size_t i) {
  Line& l = *lines_[i];
  if (terminal_) {
    // Many devices report every block each: the screen is redrawn a few times a second.
    const auto now = std::chrono::steady_clock::now();
    // A skipped update loses nothing: the next draw reads the current state of all lines, and
    // Finish draws without this limit.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
    lastDraw_ = now;
    Redraw();
    return;
  }
  const int tenth = OverallPercent(l.m_strStatus, l.pos_) / 10;
  // 31 % and 39 % are both tenth 3, so only the first prints; a new phase prints at once.
  if (l.m_strStatus == l.shownStatus_ && tenth == l.shownTenth_) return;
  l.shownStatus_ = l.m_strStatus;
  l.shownTenth_ = tenth;
  out_ << LineText(i) << '\n' << std::flush;
}

void FleetProgress::Finish(size_t i, const std::string& text) {
  lines_[i]->final_ = text;
  if (terminal_) {
    Redraw();
  } else {
    out_ << LineText(i) << '\n' << std::flush;
  }
}

}  // namespace qv::cli
