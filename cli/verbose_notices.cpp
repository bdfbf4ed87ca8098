#include "cli/verbose_notices.h"

#include <ostream>

#include "cli/cli_common.h"
#include "protocol/protocol_state.h"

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

namespace {

UpgradePhase PhaseOfState(uint8_t state) {
  switch (state) {
    case PS_WRITE:
      return UpgradePhase::kWrite;
    case PS_VERIFY:
      return UpgradePhase::kVerify;
    case PS_RESET:
      return UpgradePhase::kReset;
    default:
      return UpgradePhase::kStart;
  }
}

}  // namespace

void WatchResends(const GlobalOptions& options, std::ostream& err, ProtocolEngine& session,
                  const std::string& device) {
  if (!options.verbose) return;
  session.onResend = [&err, device](uint8_t state, int16_t retriesLeft) {
    // The first try was the frame itself; each time-out leaves one try fewer.
    PrintResendNotice(err, device, PhaseOfState(state), kRetries - retriesLeft + 1, kRetries);
  };
}

void PrintNoSleepLockNotice(std::ostream& err, const std::string& why) {
  err << "quorvel-cli: the machine may sleep during the upgrade: " << why << '\n';
}

}  // namespace qv::cli
