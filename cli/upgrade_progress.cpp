/*
 * Turns the transfer's raw progress reports into one steadily rising figure and shows it as a bar,
 * as text lines or as JSON lines. UpgradeProgress takes each report through ShowProgress, folds it
 * into its figure in Recompute and hands that to a ProgressView, which decides whether it is worth
 * printing. Finish closes the run once, and reports after it are dropped. The views and
 * UpgradeProgress keep references to their stream, status line or view, so those must outlive
 * them.
 */
#include "cli/upgrade_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/json.h"

namespace qv::cli {
namespace {

// Rates are told only after this long: the first blocks say nothing about the pace.
constexpr double kRateAfterSeconds = 0.5;

// Redraws one status line for each figure; Finish draws the last one and then ends the line, so
// that later output starts below it.
class BarView final : public ProgressView {
 public:
  explicit BarView(StatusLine& line) : line_(line) {}
  void Show(const ProgressFigure& f) override { line_.Show(BarLineText(f)); }
  void Finish(const ProgressFigure& last, bool) override {
    line_.Show(BarLineText(last));
    line_.End();
  }

 private:
  StatusLine& line_;
};

class LinesView final : public ProgressView {
 public:
  explicit LinesView(std::ostream& out) : out_(out) {}
  void Show(const ProgressFigure& f) override {
    // Within a phase, a line is due only when the percentage enters a new ten: after 41, a 49 is
    // skipped and a 50 is written. A change of phase is written at any percentage.
    if (shown_ && f.phase == phase_ && f.percent / 10 <= percent_ / 10) return;
    Write(f);
  }
  void Finish(const ProgressFigure& last, bool) override {
    // The last figure is written unless the line before already said it. A run that ended before
    // anything was shown still gets one line.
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
  UpgradePhase phase_ = UpgradePhase::kStart;
  int percent_ = 0;
};

class JsonView final : public ProgressView {
 public:
  JsonView(std::ostream& out, std::string device, double gap)
      : out_(out), device_(std::move(device)), gap_(gap) {}
  void Show(const ProgressFigure& f) override {
    const bool newPhase = !shown_ || f.phase != phase_;
    // Within a phase, both must hold: the percentage has risen and `gap_` seconds have passed
    // since the last line. A new phase waits for neither, so that a reader misses no phase that
    // was reported.
    if (!newPhase && (f.percent <= percent_ || f.seconds - at_ < gap_)) return;
    Write(f);
  }
  void Finish(const ProgressFigure& last, bool) override {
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
  UpgradePhase phase_ = UpgradePhase::kStart;
  int percent_ = 0;
  double at_ = 0;
};

// The bytes a phase counts at the report `p`: whole blocks at the share the progress window
// shows for it, so that the figure moves as the tool's figure always has.
uint64_t CountedBytes(uint64_t size, const TransferProgress& p) {
  constexpr uint64_t kBlock = 512;
  const uint64_t share = std::min<uint32_t>(PhasePercent(p), 100);
  // The order of the divisions rounds down to whole blocks: 100000 bytes at 50 % give 50000, which
  // is 97 blocks, so 49664. A size that is no multiple of 512 stays short of its end here even at
  // 100 %; the next phase then counts it in full.
  return size * share / 100 / kBlock * kBlock;
}

class NoView final : public ProgressView {
 public:
  void Show(const ProgressFigure&) override {}
  void Finish(const ProgressFigure&, bool) override {}
};

}  // namespace

const char* PhaseName(UpgradePhase phase) {
  switch (phase) {
    case UpgradePhase::kStart:
      return "start";
    case UpgradePhase::kErase:
      return "erase";
    case UpgradePhase::kWrite:
      return "write";
    case UpgradePhase::kVerify:
      return "verify";
    case UpgradePhase::kReset:
      return "reset";
    case UpgradePhase::kDone:
      return "done";
  }
  // Reached only by a value outside the enum.
  return "start";
}

UpgradePhase PhaseOfProgress(const TransferProgress& progress) {
  switch (progress.phase) {
    case TransferPhase::kWriting:
      // Writing with no block done yet is told as the erase.
      return progress.blocksDone == 0 ? UpgradePhase::kErase : UpgradePhase::kWrite;
    case TransferPhase::kVerifying:
      return UpgradePhase::kVerify;
    case TransferPhase::kResetting:
      return UpgradePhase::kReset;
    case TransferPhase::kDone:
      return UpgradePhase::kDone;
    case TransferPhase::kStart:
    case TransferPhase::kFailed:
      break;
  }
  return UpgradePhase::kStart;
}

// 100 is kept for kDone: during the reset all bytes are counted, yet the figure stays at 99. An
// empty total gives 0 instead of a division by zero.
int OverallPercent(uint64_t done, uint64_t total, UpgradePhase phase) {
  if (phase == UpgradePhase::kDone) return 100;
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
  char buf[64];
  const auto n = [](uint64_t v, double unit) { return static_cast<double>(v) / unit; };
  if (total < 1024) {
    std::snprintf(buf, sizeof buf, "%llu of %llu B", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  } else if (total < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f of %.1f KiB", n(done, 1024), n(total, 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f of %.1f MiB", n(done, 1024 * 1024), n(total, 1024 * 1024));
  }
  return buf;
}

std::string BarLineText(const ProgressFigure& f) {
  std::string line = f.label.empty() ? std::string("Starting...") : f.label;
  line += ' ';
  line += ProgressBar(f.percent);
  // Relies on the enum's order: kVerify, kReset and kDone must stay after kWrite.
  const bool verifying = f.phase >= UpgradePhase::kVerify;
  line += ' ' + std::to_string(f.percent) + " %  " + (verifying ? "verified " : "written ") +
          BytesOfText(f.phaseBytes, f.imageBytes);
  if (f.bytesPerSecond > 0)
    line += ", " + ByteCount(static_cast<uint64_t>(f.bytesPerSecond)) + "/s";
  // A negative time left means that none is known and is not shown. The rest is rounded up, so 0.2
  // s reads as 1 s and 0 appears only when nothing is left.
  if (f.secondsLeft >= 0 && f.phase != UpgradePhase::kDone) {
    line += ", " + std::to_string(static_cast<long long>(std::ceil(f.secondsLeft))) + " s left";
  }
  return line;
}

// "done" and "total" count the bytes of the current phase, while "percent" is that of the whole
// upgrade; one can't be worked out from the other two alone.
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

// A mode the user chose wins over `terminal`, which matters only for kAuto. `line` is used by the
// bar alone; the other views that print write to `err`.
std::unique_ptr<ProgressView> MakeProgressView(const GlobalOptions& options, StatusLine& line,
                                               std::ostream& err, bool terminal,
                                               const std::string& device) {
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
  // Each byte counts twice, once written and once verified.
  figure_.total = 2 * imageSize_;
  figure_.imageBytes = imageSize_;
}

double UpgradeProgress::SteadySeconds() {
  using namespace std::chrono;
  // A steady clock, so that setting the system's time during an upgrade can't bend the rate.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rebuilds the figure from one report, with phase, bytes and percentage only ever rising. For an
// image of 102400 bytes at half of the verify, done is 102400 + 51200 = 153600 of 204800, so 75 %,
// and phaseBytes is 51200.
void UpgradeProgress::Recompute(const TransferProgress& progress) {
  const UpgradePhase phase = PhaseOfProgress(progress);
  const double now = now_();
  // A negative start means no report has been counted yet; time runs from the first one, not from
  // construction.
  if (started_ < 0) started_ = now;
  uint64_t written = 0, verified = 0;
  if (phase == UpgradePhase::kErase || phase == UpgradePhase::kWrite) {
    written = CountedBytes(imageSize_, progress);
  } else if (phase == UpgradePhase::kVerify) {
    written = imageSize_;
    verified = CountedBytes(imageSize_, progress);
  } else if (phase >= UpgradePhase::kReset) {
    written = verified = imageSize_;
  }
  // std::max needs the enum in the order the phases run. From kVerify on, done holds at least the
  // whole image, which keeps the subtraction below from wrapping around.
  figure_.phase = std::max(figure_.phase, phase);
  figure_.label = TransferPhaseText(progress);
  figure_.done = std::max(figure_.done, written + verified);
  // The figure's phase never falls back, nor do its bytes within it.
  const uint64_t ofPhase =
      figure_.phase >= UpgradePhase::kVerify ? figure_.done - imageSize_ : figure_.done;
  figure_.phaseBytes = std::min(ofPhase, imageSize_);
  figure_.percent =
      std::max(figure_.percent, OverallPercent(figure_.done, figure_.total, figure_.phase));
  figure_.seconds = now - started_;
  // The rate is the average since the first report, over written and verified bytes together:
  // 153600 bytes in 3 s give 51200/s, and the 51200 left take 1 s. Requiring done above 0 keeps
  // the rate from being a zero divisor.
  if (figure_.seconds >= kRateAfterSeconds && figure_.done > 0) {
    figure_.bytesPerSecond = static_cast<double>(figure_.done) / figure_.seconds;
    figure_.secondsLeft =
        static_cast<double>(figure_.total - figure_.done) / figure_.bytesPerSecond;
  }
}

void UpgradeProgress::ShowProgress(const TransferProgress& progress) {
  // These phases are ignored before Recompute, so a start report does not set the clock running
  // and a failure leaves the last figure as it was.
  if (finished_ || progress.phase == TransferPhase::kStart ||
      progress.phase == TransferPhase::kFailed) {
    return;
  }
  Recompute(progress);
  view_.Show(figure_);
}

void UpgradeProgress::Finish(bool done) {
  if (finished_) return;
  // Without `done` the view gets the figure where the transfer stopped, not a made-up end.
  if (done) {
    TransferProgress end;
    end.phase = TransferPhase::kDone;
    Recompute(end);
    figure_.done = figure_.total;
    figure_.phaseBytes = imageSize_;
    figure_.percent = 100;
    // Set here because Recompute leaves the time left alone in a run shorter than
    // kRateAfterSeconds.
    figure_.secondsLeft = 0;
  }
  finished_ = true;
  view_.Finish(figure_, done);
}

}  // namespace qv::cli
