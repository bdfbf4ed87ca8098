/*
 * Turns the result of a LAN row into one line of text, and the rows of a run into a sum.
 * RowOutcomeText first splits on whether the row ran; for a row that did, OutcomeLine gives the
 * core message, to which the stop reason and the half-written mark are added in that order. The
 * functions only read the rows and keep no state.
 */
#include "app/lan/lan_texts.h"

#include <wx/translation.h>

#include "app/session_texts.h"
#include "app/translation.h"
#include "platform/i18n.h"
#include "workflow/messages.h"

namespace qv {
namespace {

// Works on its own copy, so the caller's text keeps its line breaks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

namespace {

std::string OutcomeLine(const LanRow& row) {
  const UpgradeRecord& r = row.record;
  switch (r.outcome) {
    case UpgradeOutcome::kDone: {
      const ReadBackBox box =
          JudgeReadBackBox(r.device, r.versionBefore, r.imageVersion, r.versionAfter);
      // The box's first line is the success message; the row says what was read back.
      const size_t end = box.text.find('\n');
      // Without confirmation the whole box is kept, first line included, because it carries the
      // explanation.
      if (box.confirmed && end != std::string::npos) return box.text.substr(end + 1);
      return OneLine(box.text);
    }
    case UpgradeOutcome::kStartFailed:
      return Tx(kMsgFileAccessError);
    case UpgradeOutcome::kLocked:
      return OneLine(row.refusal);
    case UpgradeOutcome::kStartNotSent:
      // Nothing was written; of the design's messages this one says a frame did not go out.
      return Tx(kMsgResendFailed);
    default: {
      const char* message = OutcomeMessage(r.outcome);
      // An outcome with no message shows its name, untranslated, so the cell is not left blank.
      return message ? OneLine(Tx(message)) : OutcomeName(r.outcome);
    }
  }
}

}  // namespace

std::string RowOutcomeText(const LanRow& row) {
  if (!row.ran) {
    // A refusal takes precedence over the mark left from an earlier run.
    if (!row.refusal.empty()) return OneLine(row.refusal);
    return row.record.halfWrittenBefore ? Tx(kHalfWrittenMark) : "";
  }
  std::string text = OutcomeLine(row);
  if (const std::string why = StopReasonText(row.record.stop); !why.empty()) {
    text += " (" + why + ")";
  }
  if (row.record.stop.halfWritten) text += " " + Tx(kHalfWrittenMark);
  return text;
}

std::string LanSummaryText(const std::vector<LanRow>& rows) {
  unsigned long done = 0, failed = 0;
  for (const LanRow& r : rows) {
    if (!r.ran) continue;
    // The conditional yields the counter itself, so exactly one is incremented.
    ++(r.record.outcome == UpgradeOutcome::kDone ? done : failed);
  }
  // The count picks the singular or plural form here; its digits go in through FillIn below.
  const wxString upgraded = wxPLURAL("%s aggiornato", "%s aggiornati", done);
  const wxString notUpgraded = wxPLURAL("%s fallito", "%s falliti", failed);
  return FillIn(upgraded.utf8_string(), {std::to_string(done)}) + ", " +
         FillIn(notUpgraded.utf8_string(), {std::to_string(failed)});
}

}  // namespace qv
