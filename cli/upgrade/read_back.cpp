/*
 * Compares version strings for exact equality; of the three results, only a differing version
 * gives a failing status.
 */
#include "cli/upgrade/read_back.h"

#include "cli/cli_common.h"

namespace qv::cli {

ReadBack JudgeReadBack(const std::string& device, const std::string& before,
                       const std::string& image, const std::optional<std::string>& after) {
  ReadBack r;
  if (!after) {
    r.warning = ToolLine(
        Tr("warning: %s did not answer after its reset; its new version %s is not confirmed",
           {device, image}));
    return r;
  }
  // Set before the comparison, so a mismatch has it too: 1.2 before and after gives "X: 1.2 ->
  // 1.2".
  r.line = device + ": " + before + " -> " + *after;
  if (*after == image) {
    r.confirmed = true;
    return r;
  }
  r.status = kExitDeviceFailed;
  r.warning = ToolLine(
      Tr("%s runs version %s after its reset, not the image's %s", {device, *after, image}));
  return r;
}

}  // namespace qv::cli
