#include "app/segment/segment_texts.h"

#include "app/session_texts.h"
#include "workflow/messages.h"

namespace qv {
namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::string RowOutcomeText(const SegmentRow& row) {
  if (!row.ran) return "";
  switch (row.outcome) {
    case UpgradeOutcome::kDone: {
      const ReadBackBox box =
          JudgeReadBackBox(row.device, row.currentVersion, row.imageVersion, row.versionAfter);
      // The box's first line is the success message; the row says what was read back.
      const size_t end = box.text.find('\n');
      if (box.confirmed && end != std::string::npos) return box.text.substr(end + 1);
      return OneLine(box.text);
    }
    case UpgradeOutcome::kStartFailed:
      return kMsgFileAccessError;
    case UpgradeOutcome::kLocked:
      return OneLine(row.refusal);
    case UpgradeOutcome::kStartNotSent:
      // Nothing was written; of the design's messages this one says a frame did not go out.
      return kMsgResendFailed;
    default: {
      const char* message = OutcomeMessage(row.outcome);
      return message ? OneLine(message) : OutcomeName(row.outcome);
    }
  }
}

}  // namespace qv
