#include "cli/stop_text.h"

#include "protocol/protocol_state.h"

namespace qv::cli {
namespace {

std::string BlockOf(const SessionStop& s) {
  return "block " + std::to_string(s.block) + " of " + std::to_string(s.blocks);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool StopHasBlock(const SessionStop& s) {
  return s.phase == TransferPhase::kWriting || s.phase == TransferPhase::kVerifying;
}

std::string StopPlace(const SessionStop& s) {
  switch (s.phase) {
    case TransferPhase::kWriting:
      return "while writing " + BlockOf(s);
    case TransferPhase::kVerifying:
      return "while verifying " + BlockOf(s);
    case TransferPhase::kResetting:
      return "at the reset";
    default:
      return "at the start";
  }
}

std::string StopCauseText(const SessionStop& s) {
  switch (s.cause) {
    case StopCause::kRefused:
      // The reset's own status is not kept: its refusal is the session's result 7.
      if (s.phase == TransferPhase::kResetting) return "the device refused it";
      return "the device refused it with status " + std::to_string(s.status);
    case StopCause::kNoAnswer:
      return "the device stopped answering (" + std::to_string(kRetries) + " tries)";
    case StopCause::kResendFailed:
      return "the frame could not be sent again";
    case StopCause::kImageUnreadable:
      return "the image could not be read";
    case StopCause::kNone:
      break;
  }
  return "";
}

std::string StopReason(const std::string& device, const SessionStop& s) {
  std::string text = device + " failed " + StopPlace(s) + ": " + StopCauseText(s);
  if (s.halfWritten) text += "; " + device + " is half-written and must be upgraded again";
  return text;
}

std::string StopSummary(const SessionStop& s) {
  std::string text = "failed " + StopPlace(s) + ": " + StopCauseText(s);
  if (s.halfWritten) text += "; half-written, must be upgraded again";
  return text;
}

const char* StopPhaseName(const SessionStop& s) {
  switch (s.phase) {
    case TransferPhase::kWriting:
      return "write";
    case TransferPhase::kVerifying:
      return "verify";
    case TransferPhase::kResetting:
      return "reset";
    default:
      return "start";
  }
}

std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && IsBlank(out.back())) out.pop_back();
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (!out.empty() && i < text.size()) out += ' ';
  }
  return out;
}

}  // namespace qv::cli
