// The progress of several upgrades at once on standard error: one line per device, redrawn
// in place on a terminal; elsewhere a line per device at each change of phase and every
// 10 %. Each device's line is a ProgressView of its UpgradeProgress, so it shows the same
// figure a single upgrade's view shows. Main thread only.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/progress/upgrade_progress.h"

namespace qv::cli {

class FleetProgress {
 public:
  FleetProgress(std::ostream& out, bool terminal, std::vector<std::string> devices);
  ~FleetProgress();
  // The view of device `i`'s line; lives as long as this object.
  ProgressView& View(size_t i);
  // Sets the final text of device `i` ("done" or its message), escaped, and shows it.
  void Finish(size_t i, const std::string& text);
  // Other lines were written under the board: the next drawing starts below them.
  void Forget() { drawn_ = false; }

 private:
  class Line;
  void Update(size_t i);
  void Redraw();
  std::string LineText(size_t i) const;

  std::ostream& out_;
  const bool terminal_;
  std::vector<std::string> devices_;
  std::vector<std::unique_ptr<Line>> lines_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
  size_t width_ = 8;  // the longest device name
};

}  // namespace qv::cli
