/*
 * Forwards to the shared set-up, adding the tool's name as an argument.
 */
#include "cli/demo.h"

#include "cli/cli_common.h"

namespace qv::cli {

bool PrepareDemoDirectory(const std::string& givenDirectory, std::ostream& err) {
  // Without qv:: the name would find this two-argument wrapper instead.
  return qv::PrepareDemoDirectory(givenDirectory, kToolName, err);
}

}  // namespace qv::cli
