#include "cli/verbose_notices.h"

#include <ostream>

#include "cli/cli_common.h"

namespace qv::cli {

void PrintAdapterNotice(std::ostream& err, const std::string& interfaceName) {
  err << kToolName << ": adapter " << interfaceName << '\n';
}

void PrintResendNotice(std::ostream& err, const std::string& device, UpgradePhase phase,
                       int tryNumber, int tries) {
  err << kToolName << ": " << device << ": no answer in the " << PhaseName(phase)
      << " phase; sent again (try " << tryNumber;
  if (tries > 0) err << " of " << tries;
  err << ")\n";
  err.flush();
}

}  // namespace qv::cli
