/*
 * Turns a SessionStop into two parallel texts, one left as written and one translated. The place
 * is chosen by the phase and the cause by the StopCause, each on its own; StopWhereAndWhy joins
 * the two with a colon, language by language. Nothing is kept between calls, but the translated
 * half follows the catalogue in force at the call.
 */
#include "workflow/stop_words.h"

#include <cstdio>
#include <vector>

#include "platform/i18n.h"
#include "protocol/image_blocks.h"
#include "protocol/protocol_state.h"

namespace qv {
namespace {

// Both halves take the same arguments in the same order, so a translation must keep the %s places
// of its msgid.
StopWords Fill(const char* msgid, const std::vector<std::string>& args = {}) {
  return {FillIn(msgid, args), FillIn(Translate(msgid), args)};
}

}  // namespace

StopWords StopPlaceWords(const SessionStop& s) {
  // Only the index is shifted, as `blocks` is already a count: block 3 of 32 reads "4 of 32".
  const std::string block = std::to_string(s.block + 1), blocks = std::to_string(s.blocks);
  switch (s.phase) {
    case TransferPhase::kWriting:
      return Fill(N_("while writing block %s of %s"), {block, blocks});
    case TransferPhase::kVerifying:
      return Fill(N_("while verifying block %s of %s"), {block, blocks});
    case TransferPhase::kResetting:
      return Fill(N_("at the reset"));
    // Also takes the phases a stop does not name, such as an erase.
    default:
      return Fill(N_("at the start"));
  }
}

StopWords StopCauseWords(const SessionStop& s) {
  switch (s.cause) {
    case StopCause::kRefused:
      // The reset's own status is not kept: its refusal is the session's result 7.
      if (s.phase == TransferPhase::kResetting) return Fill(N_("the device refused it"));
      return Fill(N_("the device refused it with status %s"), {std::to_string(s.status)});
    // Fill has no plural choice, so this case builds both halves itself: the written one picks by
    // kRetries == 1, the translated one by the language's own plural rule.
    case StopCause::kNoAnswer: {
      const char* one = "the device stopped answering (%s try)";
      const char* many = "the device stopped answering (%s tries)";
      const std::vector<std::string> n = {std::to_string(kRetries)};
      return {FillIn(kRetries == 1 ? one : many, n),
              FillIn(TranslatePlural("the device stopped answering (%s try)",
                                     "the device stopped answering (%s tries)",
                                     static_cast<unsigned long>(kRetries)),
                     n)};
    }
    case StopCause::kResendFailed:
      return Fill(N_("the frame could not be sent again"));
    case StopCause::kImageUnreadable:
      return Fill(N_("the image could not be read"));
    case StopCause::kAdapterGone:
      return Fill(N_("the adapter %s is gone"), {s.adapter});
    case StopCause::kUnknown:
      return Fill(N_("for a cause this version does not know"));
    case StopCause::kNone:
      break;
  }
  return {};
}

StopWords StopWhereAndWhy(const SessionStop& s) {
  // Without this exit an empty stop would read "at the start: ", since its default phase still
  // yields a place.
  if (s.cause == StopCause::kNone) return {};
  const StopWords place = StopPlaceWords(s), cause = StopCauseWords(s);
  return {place.c + ": " + cause.c, place.shown + ": " + cause.shown};
}

StopWords TooLongWords(const std::string& file, uint64_t size, uint16_t codeSegment) {
  // Four hex digits and the NUL need five bytes, even for FFFF.
  char segment[8];
  std::snprintf(segment, sizeof segment, "%04X", static_cast<unsigned>(codeSegment));
  return Fill(
      N_("%s is %s bytes; from segment %s the frames reach %s bytes (its later blocks "
         "would wrap the segment and overwrite its first)"),
      {file, std::to_string(size), segment, std::to_string(ReachableImageBytes(codeSegment))});
}

}  // namespace qv
