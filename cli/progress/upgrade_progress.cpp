/*
 * Folds an upgrade's reports into one rising figure and prints it in the form the options choose.
 * Each report enters at ShowProgress, Recompute merges it into the stored figure, and the view
 * decides whether and how to write it. The line and JSON views remember what they last wrote, so
 * they can drop reports that add nothing. Finish comes last: it settles the figure, has the view
 * close its output and makes later reports be ignored. Views hold references to their line or
 * stream, which must outlive them.
 */
#include "cli/progress/upgrade_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/output/json.h"
#include "cli/output/text.h"
#include "platform/text_columns.h"

namespace qv::cli {
namespace {

// Rates are told only after this long: the first blocks say nothing about the pace.
constexpr double kRateAfterSeconds = 0.5;

// The width is asked for on each call, so a line without a fixed width follows a resized terminal.
// Finish must end the line, or later output would continue on the bar's row.
class BarView final : public ProgressView {
 public:
  explicit BarView(StatusLine& line) : line_(line) {}
  void Show(const ProgressFigure& f) override { line_.Show(BarLineText(f, line_.Columns())); }
  void Finish(const ProgressFigure& last, bool) override {
    line_.Show(BarLineText(last, line_.Columns()));
    line_.End();
  }

 private:
  StatusLine& line_;
};

class LinesView final : public ProgressView {
 public:
  explicit LinesView(std::ostream& out) : out_(out) {}
  void Show(const ProgressFigure& f) override {
    // Steps are measured from the last line written, not the last report: after 19 %, a report of
    // 20 % prints (2 > 1), then 21 to 29 % stay silent unless the phase changes.
    if (shown_ && f.phase == phase_ && f.percent / 10 <= percent_ / 10) return;
    Write(f);
  }
  void Finish(const ProgressFigure& last, bool) override {
    if (!shown_ || last.phase != phase_ || last.percent != percent_) Write(last);
  }

 private:
  void Write(const ProgressFigure& f) {
    out_ << BarLineText(f) << '\n';
    out_.flush();
    shown_ = true;
    phase_ = f.phase;
    percent_ = f.percent;
  }
  std::ostream& out_;
  bool shown_ = false;
  TransferPhase phase_ = TransferPhase::kStart;
  int percent_ = 0;
};

class JsonView final : public ProgressView {
 public:
  JsonView(std::ostream& out, std::string device, double gap)
      : out_(out), device_(std::move(device)), gap_(gap) {}
  void Show(const ProgressFigure& f) override {
    const bool newPhase = !shown_ || f.phase != phase_;
    // Within a phase a line needs both a higher percentage and the full gap since the last line
    // written: with a gap of 0.25 and 40 % written at 1.0 s, 41 % at 1.1 s is dropped and 42 % at
    // 1.3 s goes out.
    if (!newPhase && (f.percent <= percent_ || f.seconds - at_ < gap_)) return;
    Write(f);
  }
  void Finish(const ProgressFigure& last, bool) override {
    // The gap is not applied here, so the closing percentage is written however soon it follows
    // the previous line.
    if (!shown_ || last.phase != phase_ || last.percent != percent_) Write(last);
  }

 private:
  void Write(const ProgressFigure& f) {
    out_ << JsonProgressLine(device_, f) << '\n';
    out_.flush();
    shown_ = true;
    phase_ = f.phase;
    percent_ = f.percent;
    at_ = f.seconds;
  }
  std::ostream& out_;
  const std::string device_;
  const double gap_;
  bool shown_ = false;
  TransferPhase phase_ = TransferPhase::kStart;
  int percent_ = 0;
  double at_ = 0;
};

// The bytes a phase counts at the report `p`: whole blocks at the share the progress window
// shows for it, so that the figure moves as the tool's figure always has.
uint64_t CountedBytes(uint64_t size, const TransferProgress& p) {
  constexpr uint64_t kBlock = 512;
  const uint64_t share = std::min<uint32_t>(PhasePercent(p), 100);
  // Dividing and multiplying back drops a part block: 16384 bytes at 42 % give 6881, which holds
  // 13 whole blocks, so 6656 is counted.
  return size * share / 100 / kBlock * kBlock;
}

class NoView final : public ProgressView {
 public:
  void Show(const ProgressFigure&) override {}
  void Finish(const ProgressFigure&, bool) override {}
};

}  // namespace

TransferPhase PhaseOfProgress(const TransferProgress& progress) {
  const TransferPhase shown = ShownPhase(progress);
  // A failure becomes kStart so that Recompute cannot take kFailed as the figure's phase.
  return shown == TransferPhase::kFailed ? TransferPhase::kStart : shown;
}

// The cap matters when all bytes are verified but the reset is still unanswered: 32768 of 32768
// gives 100 and shows as 99. An empty total skips the division, which would be by zero.
int OverallPercent(uint64_t done, uint64_t total, TransferPhase phase) {
  if (phase == TransferPhase::kDone) return 100;
  const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  return std::min(percent, 99);
}

std::string ByteCount(uint64_t bytes) {
  char buf[32];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(bytes) / 1024);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return buf;
}

std::string BytesOfText(uint64_t done, uint64_t total) {
  char d[32], t[32];
  const char* unit = "B";
  if (total < 1024) {
    std::snprintf(d, sizeof d, "%llu", static_cast<unsigned long long>(done));
    std::snprintf(t, sizeof t, "%llu", static_cast<unsigned long long>(total));
  } else {
    const double scale = total < 1024 * 1024 ? 1024.0 : 1024.0 * 1024;
    unit = total < 1024 * 1024 ? "KiB" : "MiB";
    std::snprintf(d, sizeof d, "%.1f", static_cast<double>(done) / scale);
    std::snprintf(t, sizeof t, "%.1f", static_cast<double>(total) / scale);
  }
  return FillIn(_("%s of %s"), {d, std::string(t) + " " + unit});
}

std::string BarLineText(const ProgressFigure& f, size_t columns) {
  const std::string label = f.label.empty() ? std::string(_("Starting...")) : _(f.label.c_str());
  const bool verifying = f.phase >= TransferPhase::kVerifying;
  const char* done = verifying ? _("verified %s") : _("written %s");
  const std::string bytes = FillIn(done, {BytesOfText(f.phaseBytes, f.imageBytes)});
  const std::string bytesAlone = FillIn(done, {ByteCount(f.phaseBytes)});
  const std::string rate =
      f.bytesPerSecond > 0 ? ByteCount(static_cast<uint64_t>(f.bytesPerSecond)) + "/s" : "";
  // Rounded up, so 2.1 seconds reads as 3 and 0 appears only when nothing is left.
  const std::string left =
      f.secondsLeft >= 0 && f.phase != TransferPhase::kDone
          ? FillIn(_("%s s left"),
                   {std::to_string(static_cast<long long>(std::ceil(f.secondsLeft)))})
          : "";
  // The parts a narrow terminal gives up, least useful first: the bar narrows, then the
  // rate, the total and the time left go, then the bar.
  struct Parts {
    int bar;
    bool total, rate, left;
  };
  auto compose = [&](const Parts& p) {
    std::string line = label;
    if (p.bar > 0) line += ' ' + ProgressBar(f.percent, p.bar);
    line += ' ' + std::to_string(f.percent) + " %  " + (p.total ? bytes : bytesAlone);
    if (p.rate && !rate.empty()) line += ", " + rate;
    if (p.left && !left.empty()) line += ", " + left;
    return line;
  };
  constexpr int kFullBar = 30, kNarrowBar = 10;
  std::string line = compose({kFullBar, true, true, true});
  if (columns == 0) return line;
  const size_t room = columns > 1 ? columns - 1 : 1;
  const size_t over = TextColumns(line) > room ? TextColumns(line) - room : 0;
  if (over == 0) return line;
  // A small excess comes off the bar alone, one cell per column: a 92-column line on an 80-column
  // terminal has room for 79, is 13 over and gets a bar of 17 cells. More than 20 over, and whole
  // parts are dropped below.
  if (over <= static_cast<size_t>(kFullBar - kNarrowBar)) {
    return compose({kFullBar - static_cast<int>(over), true, true, true});
  }
  for (const Parts& p :
       {Parts{kNarrowBar, true, false, true}, Parts{kNarrowBar, false, false, true},
        Parts{kNarrowBar, false, false, false}, Parts{0, false, false, false}}) {
    line = compose(p);
    if (TextColumns(line) <= room) return line;
  }
  // Even the shortest form may be too wide; it is returned uncut, and the StatusLine trims it.
  return line;
}

std::string JsonProgressLine(const std::string& device, const ProgressFigure& f) {
  return DocumentText(Json{{"device", device},
                           {"phase", PhaseName(f.phase)},
                           {"status", f.label},
                           {"done", f.phaseBytes},
                           {"total", f.imageBytes},
                           {"percent", f.percent}});
}

std::unique_ptr<ProgressView> MakeBarView(StatusLine& line) {
  return std::make_unique<BarView>(line);
}

std::unique_ptr<ProgressView> MakeLinesView(std::ostream& out) {
  return std::make_unique<LinesView>(out);
}

std::unique_ptr<ProgressView> MakeJsonView(std::ostream& out, const std::string& device,
                                           double minGapSeconds) {
  return std::make_unique<JsonView>(out, device, minGapSeconds);
}

std::unique_ptr<ProgressView> MakeProgressView(const GlobalOptions& options, StatusLine& line,
                                               std::ostream& err, bool terminal,
                                               const std::string& device) {
  // An explicit mode wins over the terminal check; only kAuto leaves the switch and looks at
  // `terminal`.
  switch (options.progress) {
    case ProgressMode::kNone:
      return std::make_unique<NoView>();
    case ProgressMode::kJson:
      return MakeJsonView(err, device);
    case ProgressMode::kLines:
      return MakeLinesView(err);
    case ProgressMode::kAuto:
      break;
  }
  if (terminal) return MakeBarView(line);
  return MakeLinesView(err);
}

UpgradeProgress::UpgradeProgress(uint64_t imageSize, ProgressView& view,
                                 std::function<double()> now)
    : imageSize_(imageSize), view_(view), now_(std::move(now)) {
  figure_.total = 2 * imageSize_;
  figure_.imageBytes = imageSize_;
}

double UpgradeProgress::SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// For a 16384-byte image the total is 32768: writing at 50 % gives 8192 done and 25 %, verifying
// at 50 % gives 16384 + 8192 = 24576 and 75 %. The comparisons depend on the order of the
// TransferPhase values.
void UpgradeProgress::Recompute(const TransferProgress& progress) {
  const TransferPhase phase = PhaseOfProgress(progress);
  const double now = now_();
  // A negative start means no report has come yet, so time runs from the first one counted, not
  // from construction.
  if (started_ < 0) started_ = now;
  uint64_t written = 0, verified = 0;
  if (phase == TransferPhase::kErasing || phase == TransferPhase::kWriting) {
    written = CountedBytes(imageSize_, progress);
  } else if (phase == TransferPhase::kVerifying) {
    written = imageSize_;
    verified = CountedBytes(imageSize_, progress);
  } else if (phase >= TransferPhase::kResetting) {
    written = verified = imageSize_;
  }
  figure_.phase = std::max(figure_.phase, phase);
  figure_.label = TransferPhaseText(progress);
  // Must be updated before phaseBytes is derived: from kVerifying on it holds at least the whole
  // image, so subtracting the image's size cannot wrap below zero.
  figure_.done = std::max(figure_.done, written + verified);
  // The figure's phase never falls back, nor do its bytes within it.
  const uint64_t ofPhase =
      figure_.phase >= TransferPhase::kVerifying ? figure_.done - imageSize_ : figure_.done;
  figure_.phaseBytes = std::min(ofPhase, imageSize_);
  figure_.percent =
      std::max(figure_.percent, OverallPercent(figure_.done, figure_.total, figure_.phase));
  figure_.seconds = now - started_;
  // The rate averages writes and verifies since the first report: 8192 of 32768 bytes in 2 s is
  // 4096 B/s, which leaves 24576 bytes, or 6 s. Requiring some bytes done keeps the rate from
  // being a zero divisor.
  if (figure_.seconds >= kRateAfterSeconds && figure_.done > 0) {
    figure_.bytesPerSecond = static_cast<double>(figure_.done) / figure_.seconds;
    figure_.secondsLeft =
        static_cast<double>(figure_.total - figure_.done) / figure_.bytesPerSecond;
  }
}

void UpgradeProgress::ShowProgress(const TransferProgress& progress) {
  if (finished_ || progress.phase == TransferPhase::kStart ||
      progress.phase == TransferPhase::kFailed) {
    return;
  }
  Recompute(progress);
  view_.Show(figure_);
}

// Only the first call counts. After a failure the figure is left as it stood, so the view closes
// on the percentage reached.
void UpgradeProgress::Finish(bool done) {
  if (finished_) return;
  if (done) {
    TransferProgress end;
    end.phase = TransferPhase::kDone;
    Recompute(end);
    figure_.done = figure_.total;
    figure_.phaseBytes = imageSize_;
    figure_.percent = 100;
    figure_.secondsLeft = 0;
  }
  finished_ = true;
  view_.Finish(figure_, done);
}

}  // namespace qv::cli
