/*
 * Builds the two messages for an interrupted upgrade and hands them, finished, to the deferral
 * with the descriptor to write to, so no text has to be put together once a signal arrives.
 */
#include "cli/session_signals.h"

#include "cli/cli_common.h"

namespace qv::cli {
namespace {

// `fresh` starts with a line end because a bar redrawn in place may still occupy the terminal's
// current row.
std::string Line(bool fresh, const std::string& text) { return (fresh ? "\n" : "") + text + "\n"; }

}  // namespace

std::string InterruptNoticeText(const std::string& device) {
  return std::string(kToolName) + ": " +
         FillIn(_("%s is being written; the upgrade goes on (press Ctrl-C twice more within 5 s "
                  "to abandon it)"),
                {device});
}

std::string AbandonText(const std::string& device) {
  return std::string(kToolName) + ": " +
         FillIn(_("upgrade abandoned; %s is left half-written and must be upgraded again"),
                {device});
}

InterruptDeferral::InterruptDeferral(const std::string& device, int errFd, bool terminal)
    : deferral_(Line(terminal, InterruptNoticeText(device)), Line(terminal, AbandonText(device)),
                errFd) {}

InterruptDeferral::~InterruptDeferral() = default;

}  // namespace qv::cli
