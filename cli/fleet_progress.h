// The progress of several upgrades at once on standard error: one line per device, redrawn
// in place on a terminal; elsewhere a line per device at each change of phase and every
// 10 %. Main thread only.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "protocol/upgrade_engine.h"

namespace qv::cli {

// The share of the whole upgrade (0 to 100) for the engine's phase text and bar position:
// the writes are the first half, the verifies the second; 100 once the device has reset.
int OverallPercent(const std::string& status, int position);

class FleetProgress {
 public:
  FleetProgress(std::ostream& out, bool terminal, std::vector<std::string> devices);
  ~FleetProgress();
  // The progress display of device `i`; lives as long as this object.
  ProgressDisplay& Display(size_t i);
  // Shows device `i`'s line again with `status` as its phase text.
  void Update(size_t i);
  // Sets the final text of device `i` ("done" or its message).
  void Finish(size_t i, const std::string& text);

 private:
  class Line;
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
