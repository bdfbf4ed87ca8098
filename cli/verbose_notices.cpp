/*
 * Formats the extra lines of a verbose run and writes them to the stream it is given. WatchResends
 * installs a hook in the session; when the engine calls it, PhaseOfState maps the protocol state
 * to a phase and PrintResendNotice writes the line. The verbose option is tested only when the
 * hook is installed, so callers of the other notices decide for themselves.
 */
#include "cli/verbose_notices.h"

#include <ostream>

#include "cli/cli_common.h"
#include "protocol/protocol_state.h"

namespace qv::cli {

void PrintAdapterNotice(std::ostream& err, const std::string& interfaceName) {
  err << kToolName << ": " << FillIn(_("adapter %s"), {interfaceName}) << '\n';
}

namespace {

// The phase as a person reads it (PhaseName is the word programs read).
const char* PhaseWord(UpgradePhase phase) {
  switch (phase) {
    case UpgradePhase::kErase:
      return _("erase");
    case UpgradePhase::kWrite:
      return _("write");
    case UpgradePhase::kVerify:
      return _("verify");
    case UpgradePhase::kReset:
      return _("reset");
    default:
      return _("start");
  }
}

}  // namespace

void PrintResendNotice(std::ostream& err, const std::string& device, UpgradePhase phase,
                       int tryNumber, int tries) {
  const std::string n = std::to_string(tryNumber);
  err << kToolName << ": " << device << ": "
      << (tries > 0
              ? FillIn(_("no answer in the %s phase; sent again (try %s of %s)"),
                       {PhaseWord(phase), n, std::to_string(tries)})
              : FillIn(_("no answer in the %s phase; sent again (try %s)"), {PhaseWord(phase), n}))
      << '\n';
  // Pushes the line out now, since the next one may be a whole time-out away.
  err.flush();
}

namespace {

// No state maps to kErase, so a resend seen through WatchResends is never worded as the erase;
// states not listed read as the start.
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
  // The hook keeps its own copy of `device` but only a reference to `err`, which must live as long
  // as the hook can be called. A budget of 60 with 59 left gives try 2, the first resend.
  session.onResend = [&err, device](uint8_t state, int16_t retriesLeft) {
    // The first try was the frame itself; each time-out leaves one try fewer.
    PrintResendNotice(err, device, PhaseOfState(state), kRetries - retriesLeft + 1, kRetries);
  };
}

void PrintNoSleepLockNotice(std::ostream& err, const std::string& why) {
  err << kToolName << ": " << FillIn(_("the machine may sleep during the upgrade: %s"), {why})
      << '\n';
}

}  // namespace qv::cli
