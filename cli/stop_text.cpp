/*
 * Words a stopped session from its phase, cause and block numbers. StopPlace and StopCauseText
 * each make one fragment, and StopReason and StopSummary set both into a sentence, with the
 * upgrade-again part only when halfWritten is set. OneLine works apart from these, on any text.
 */
#include "cli/stop_text.h"

#include "protocol/protocol_state.h"

namespace qv::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Text StopPlace(const SessionStop& s) {
  // Words count blocks from 1 (the first of 64 is "block 1 of 64"); the JSON keeps the index.
  const std::string block = std::to_string(s.block + 1), blocks = std::to_string(s.blocks);
  switch (s.phase) {
    case TransferPhase::kWriting:
      return Tr("while writing block %s of %s", {block, blocks});
    case TransferPhase::kVerifying:
      return Tr("while verifying block %s of %s", {block, blocks});
    case TransferPhase::kResetting:
      return Tr("at the reset");
    default:
      return Tr("at the start");
  }
}

Text StopCauseText(const SessionStop& s) {
  switch (s.cause) {
    case StopCause::kRefused:
      // The reset's own status is not kept: its refusal is the session's result 7.
      if (s.phase == TransferPhase::kResetting) return Tr("the device refused it");
      return Tr("the device refused it with status %s", {std::to_string(s.status)});
    // The count shown is the constant kRetries, not a number kept in the stop; it also picks the
    // singular or plural wording.
    case StopCause::kNoAnswer:
      return TrN("the device stopped answering (%s try)", "the device stopped answering (%s tries)",
                 static_cast<unsigned long>(kRetries), {std::to_string(kRetries)});
    case StopCause::kResendFailed:
      return Tr("the frame could not be sent again");
    case StopCause::kImageUnreadable:
      return Tr("the image could not be read");
    case StopCause::kAdapterGone:
      return Tr("the adapter %s is gone", {s.adapter});
    case StopCause::kNone:
      break;
  }
  // Reached for kNone: the cause is an empty text, so a caller's sentence would have nothing after
  // its colon.
  return {};
}

Text StopReason(const std::string& device, const SessionStop& s) {
  if (s.halfWritten) {
    return Tr("%s failed %s: %s; %s is half-written and must be upgraded again",
              {device, StopPlace(s), StopCauseText(s), device});
  }
  return Tr("%s failed %s: %s", {device, StopPlace(s), StopCauseText(s)});
}

Text StopSummary(const SessionStop& s) {
  if (s.halfWritten) {
    return Tr("failed %s: %s; half-written, must be upgraded again",
              {StopPlace(s), StopCauseText(s)});
  }
  return Tr("failed %s: %s", {StopPlace(s), StopCauseText(s)});
}

// Blanks are trimmed only around line ends, so "a  b" keeps both spaces while "a \r\n  b" becomes
// "a b": the space before the break is popped, the break and the indent are skipped, and one blank
// is added.
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && IsBlank(out.back())) out.pop_back();
    while (i < text.size() && IsBlank(text[i])) ++i;
    // Line ends at the very start or end of the text add no blank.
    if (!out.empty() && i < text.size()) out += ' ';
  }
  return out;
}

}  // namespace qv::cli
