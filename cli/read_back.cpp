/*
 * Judges an upgrade by comparing the version read after the reset with the image's, as exact text,
 * and words the result.
 */
#include "cli/read_back.h"

#include "cli/cli_common.h"

namespace qv::cli {

ReadBack JudgeReadBack(const std::string& device, const std::string& before,
                       const std::string& image, const std::optional<std::string>& after) {
  ReadBack r;
  // Silence is not a failure: it only warns, and leaves the status and `confirmed` at their
  // defaults.
  if (!after) {
    r.warning = std::string(kToolName) + ": warning: " + device +
                " did not answer after its reset; its new version " + image + " is not confirmed";
    return r;
  }
  r.line = device + ": " + before + " -> " + *after;
  if (*after == image) {
    r.confirmed = true;
    return r;
  }
  r.status = kExitDeviceFailed;
  r.warning = std::string(kToolName) + ": " + device + " runs version " + *after +
              " after its reset, not the image's " + image;
  return r;
}

}  // namespace qv::cli
