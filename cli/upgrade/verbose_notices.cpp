/*
 * Writes the notices of a verbose run to a stream the caller passes in. WatchResends sets the
 * session's onResend hook, which turns the engine's state and the tries left into a phase and a
 * try number for PrintResendNotice. Only WatchResends looks at the verbose option; the Print
 * functions write whenever they are called.
 */
#include "cli/upgrade/verbose_notices.h"

#include <ostream>

#include "cli/cli_common.h"
#include "platform/terminal_text.h"
#include "protocol/protocol_state.h"
#include "workflow/session_stop.h"

namespace qv::cli {

void PrintAdapterNotice(std::ostream& err, const std::string& interfaceName) {
  err << kToolName << ": " << FillIn(_("adapter %s"), {TerminalText(interfaceName)}) << '\n';
}

namespace {

// The phase as a person reads it (PhaseName is the word programs read).
const char* PhaseWord(TransferPhase phase) {
  switch (phase) {
    case TransferPhase::kErasing:
      return _("erase");
    case TransferPhase::kWriting:
      return _("write");
    case TransferPhase::kVerifying:
      return _("verify");
    case TransferPhase::kResetting:
      return _("reset");
    default:
      return _("start");
  }
}

}  // namespace

void PrintResendNotice(std::ostream& err, const std::string& device, TransferPhase phase,
                       int tryNumber, int tries) {
  const std::string n = std::to_string(tryNumber);
  err << kToolName << ": " << device << ": "
      << (tries > 0
              ? FillIn(_("no answer in the %s phase; sent again (try %s of %s)"),
                       {PhaseWord(phase), n, std::to_string(tries)})
              : FillIn(_("no answer in the %s phase; sent again (try %s)"), {PhaseWord(phase), n}))
      << '\n';
  // Flushed at once, so that the line is out while the session still waits for an answer.
  err.flush();
}

void WatchResends(const GlobalOptions& options, std::ostream& err, ProtocolEngine& session,
                  const std::string& device) {
  if (!options.verbose) return;
  // `device` is copied but `err` is held by reference, so the stream must outlive the hook. With
  // 60 tries and 58 left, the notice says try 60 - 58 + 1 = 3.
  session.onResend = [&err, device](uint8_t state, int16_t retriesLeft) {
    // The first try was the frame itself; each time-out leaves one try fewer.
    PrintResendNotice(err, device, PhaseOfState(state), kRetries - retriesLeft + 1, kRetries);
  };
}

void PrintNoSleepLockNotice(std::ostream& err, const std::string& why) {
  err << kToolName << ": "
      << FillIn(_("the machine may sleep during the upgrade: %s"), {TerminalText(why)}) << '\n';
}

}  // namespace qv::cli
