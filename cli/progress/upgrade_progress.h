// An upgrade's progress as quorvel-cli shows it on standard error.
//
// The engine reports each step with its phase and the bytes acknowledged in it.
// UpgradeProgress turns those reports into one percentage over the whole upgrade: bytes
// written plus bytes verified (whole blocks at the share of each phase the progress window
// shows) of twice the image's size, at most 99 % until the device acknowledges its reset,
// then 100 (OverallPercent). The bytes it shows are the image's own of the current phase
// ("written 10.0 of 16.0 KiB", "verified 5.0 of 16.0 KiB"). A ProgressView shows each new
// figure: a bar redrawn in place, plain lines, JSON lines, a device's line among several, or
// nothing.
//
// The engine calls the display on the thread that runs the session; nothing here locks
// beyond the StatusLine it may draw on.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "cli/options/options.h"
#include "cli/progress/progress.h"
#include "protocol/upgrade_engine.h"
#include "workflow/session_stop.h"

namespace qv::cli {

using qv::PhaseName;
// The phase shown for an engine's report (ShownPhase: the first block's write is the
// erase); kStart for the start and for a failure, which no view shows.
TransferPhase PhaseOfProgress(const TransferProgress& progress);
// The figure every view shows: `done` of `total` in percent, at most 99 until the phase is
// kDone, then 100; 0 for an empty total.
int OverallPercent(uint64_t done, uint64_t total, TransferPhase phase);

struct ProgressFigure {
  TransferPhase phase = TransferPhase::kStart;
  std::string label;          // the phase's status text
  uint64_t done = 0;          // bytes written plus bytes verified
  uint64_t total = 0;         // twice the image's size
  uint64_t phaseBytes = 0;    // the image's bytes the current phase has done
  uint64_t imageBytes = 0;    // the image's size
  int percent = 0;            // 0 to 100, never falling
  double seconds = 0;         // since the first report
  double bytesPerSecond = 0;  // 0 until it can be told
  double secondsLeft = -1;    // -1 until it can be told
};

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void Show(const ProgressFigure& figure) = 0;
  // The session is over; `done` when it ended with the reset acknowledged.
  virtual void Finish(const ProgressFigure& last, bool done) = 0;
};

// "27.0 KiB", "1.5 MiB", "512 B".
std::string ByteCount(uint64_t bytes);
// "10.0 of 16.0 KiB": both in the unit `total` takes.
std::string BytesOfText(uint64_t done, uint64_t total);
// The bar line: "LABEL [####....] 42 %  written 27.0 of 32.0 KiB, 12.0 KiB/s, 3 s left"
// ("verified" from the verifies on). With `columns`, within columns - 1 of them: the bar
// narrows to 10 cells, then the rate, the total and the time left go, then the bar.
std::string BarLineText(const ProgressFigure& f, size_t columns = 0);
// {"device", "phase", "status", "done", "total", "percent"} on one line; done and total are
// the phase's bytes of the image and the image's size.
std::string JsonProgressLine(const std::string& device, const ProgressFigure& f);

// The bar on a StatusLine, redrawn at each change.
std::unique_ptr<ProgressView> MakeBarView(StatusLine& line);
// A plain line at each change of phase and at each 10 % step.
std::unique_ptr<ProgressView> MakeLinesView(std::ostream& out);
// A JSON line at most every `minGapSeconds` (the phase's first and the last always), the
// percentages rising, the last at 100 when the upgrade was done.
std::unique_ptr<ProgressView> MakeJsonView(std::ostream& out, const std::string& device,
                                           double minGapSeconds = 0.25);
// The view for the options: kAuto is the bar on a terminal and lines elsewhere.
std::unique_ptr<ProgressView> MakeProgressView(const GlobalOptions& options, StatusLine& line,
                                               std::ostream& err, bool terminal,
                                               const std::string& device);

// The engine's display: keeps the figure and shows each change on its view. The start and
// a failure show nothing: the view keeps the last figure until Finish.
class UpgradeProgress final : public ProgressDisplay {
 public:
  // `imageSize` in bytes; `now` gives seconds on any steady scale (tests pass their own).
  UpgradeProgress(uint64_t imageSize, ProgressView& view,
                  std::function<double()> now = SteadySeconds);
  void ShowProgress(const TransferProgress& progress) override;
  // The session is over: shows 100 % when `done`, and ends the view.
  void Finish(bool done);
  const ProgressFigure& figure() const { return figure_; }

  static double SteadySeconds();

 private:
  void Recompute(const TransferProgress& progress);

  const uint64_t imageSize_;
  ProgressView& view_;
  std::function<double()> now_;
  double started_ = -1;
  ProgressFigure figure_;
  bool finished_ = false;
};

}  // namespace qv::cli
