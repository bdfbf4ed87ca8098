/*
 * Builds the lines that answer a stop request while devices are written or read back, and hands
 * them to SignalDeferral ahead of time, since a signal handler cannot safely build strings. The
 * constructor sets the first pair: one line for the first request, one for the request that
 * abandons. Say replaces both, so it has to be called again when the set of devices being written
 * changes.
 */
#include "cli/upgrade/session_signals.h"

#include "cli/cli_common.h"

namespace qv::cli {
namespace {

// The leading newline keeps the text from running on from a progress bar.
std::string Line(bool fresh, const std::string& text) { return (fresh ? "\n" : "") + text + "\n"; }

std::string Names(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

}  // namespace

std::string InterruptNoticeText(const std::vector<std::string>& writing) {
  return std::string(kToolName) + ": " +
         FillIn(TranslatePlural("%s is being written; the upgrade goes on (press Ctrl-C twice "
                                "more within 5 s to abandon it)",
                                "%s are being written; the upgrades go on (press Ctrl-C twice "
                                "more within 5 s to abandon them)",
                                writing.size()),
                {Names(writing)});
}

// LastJsonOf in the upgrade report cuts the tool name and two more characters off this text, so
// the prefix must stay the name, a colon and a blank.
std::string AbandonText(const std::vector<std::string>& writing) {
  return std::string(kToolName) + ": " +
         FillIn(TranslatePlural(
                    "upgrade abandoned: %s is left half-written and must be upgraded again",
                    "upgrades abandoned: %s are left half-written and must be upgraded again",
                    writing.size()),
                {Names(writing)});
}

std::string ReadBackNoticeText() {
  return std::string(kToolName) + ": " +
         _("the read-backs end now; a version not read back yet is not confirmed");
}

std::string NothingWrittenText() {
  return std::string(kToolName) + ": " + _("ended at once; no device was being written");
}

InterruptDeferral::InterruptDeferral(const std::vector<std::string>& writing, int errFd,
                                     bool terminal)
    : deferral_(Line(terminal, InterruptNoticeText(writing)), Line(terminal, AbandonText(writing)),
                errFd),
      terminal_(terminal) {}

InterruptDeferral::~InterruptDeferral() = default;

void InterruptDeferral::Say(const std::vector<std::string>& writing, bool readingBack) {
  // Names come first: readingBack counts only once no device is being written.
  if (!writing.empty()) {
    SignalDeferral::SetLines(Line(terminal_, InterruptNoticeText(writing)),
                             Line(terminal_, AbandonText(writing)));
  } else {
    SignalDeferral::SetLines(readingBack ? Line(terminal_, ReadBackNoticeText()) : "",
                             Line(terminal_, NothingWrittenText()));
  }
}

}  // namespace qv::cli
