// The progress displays of `quorvel-cli upgrade`'s sessions, on the view the options ask
// for: several devices share one board of lines on a terminal or in a pipe (a line per
// device from the start, its end shown as one line); JSON lines and nothing are the same
// for one device or many. A device's display is made once its image is known. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress/fleet_progress.h"
#include "cli/progress/upgrade_progress.h"
#include "cli/upgrade/upgrade_job.h"

namespace qv::cli {

// The one line a board shows for a device that ended before any session: the message and
// the reason, without the device's name, which the line begins with already.
std::string BoardEndText(const std::string& device, const UnitEnd& end);

class SessionDisplays {
 public:
  SessionDisplays(UpgradeJob& job, const std::vector<UpgradeUnit*>& going);

  // Device k's display for the image at `file`, made on the first call.
  ProgressDisplay& Display(size_t k, const std::string& file);
  // Device k's session has ended.
  void Finish(size_t k, const UpgradeUnit& u);
  // Device k ended before any session (u.refused says how).
  void EndEarly(size_t k, const UpgradeUnit& u);
  // Lines were written below the board: it is drawn afresh under them.
  void Written();

 private:
  UpgradeJob& job_;
  const std::vector<UpgradeUnit*>& going_;
  std::optional<FleetProgress> board_;
  std::vector<std::unique_ptr<ProgressView>> views_;
  std::vector<std::unique_ptr<UpgradeProgress>> displays_;
};

}  // namespace qv::cli
