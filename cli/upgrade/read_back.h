// What the identity read after an upgrade's reset means: the version the device now runs
// against the image's. Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "cli/output/text.h"

namespace qv::cli {

struct ReadBack {
  int status = 0;          // the exit status the run ends with
  bool confirmed = false;  // the device runs the image's version
  std::string line;        // for standard output: "DEVICE: OLD -> NEW", or empty
  Text warning;            // for standard error (the tool's line), or empty
};

// `after` is the version read back, none when the device did not answer. The same version
// as the image's: confirmed, status 0. Another one: status 1 and a line saying which
// version it runs. No answer: status 0 and a warning that the new version is not
// confirmed.
ReadBack JudgeReadBack(const std::string& device, const std::string& before,
                       const std::string& image, const std::optional<std::string>& after);

}  // namespace qv::cli
