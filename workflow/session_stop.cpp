/*
 * Works out where and why a transfer stopped, and turns phases and causes into the names that
 * records store and back. StopOf builds the whole stop from the protocol state. The functions that
 * read a name search the ones that write it, so each spelling stands in one place. A phase name
 * not known reads as start, a cause not known as kUnknown.
 */
#include "workflow/session_stop.h"

#include "protocol/frame.h"

namespace qv {

// No state maps to kErasing; whatever is not a write, verify or reset counts as the start.
TransferPhase PhaseOfState(uint8_t state) {
  switch (state) {
    case PS_WRITE:
      return TransferPhase::kWriting;
    case PS_VERIFY:
      return TransferPhase::kVerifying;
    case PS_RESET:
      return TransferPhase::kResetting;
    default:
      return TransferPhase::kStart;
  }
}

const char* PhaseName(TransferPhase phase) {
  switch (phase) {
    case TransferPhase::kStart:
      return "start";
    case TransferPhase::kErasing:
      return "erase";
    case TransferPhase::kWriting:
      return "write";
    case TransferPhase::kVerifying:
      return "verify";
    case TransferPhase::kResetting:
      return "reset";
    case TransferPhase::kDone:
      return "done";
    case TransferPhase::kFailed:
      // Shares the name "start", so a failed phase that is written out reads back as kStart.
      break;
  }
  return "start";
}

const char* StopPhaseName(const SessionStop& s) { return PhaseName(s.phase); }

TransferPhase PhaseOfName(std::string_view name) {
  for (const TransferPhase p :
       {TransferPhase::kErasing, TransferPhase::kWriting, TransferPhase::kVerifying,
        TransferPhase::kResetting, TransferPhase::kDone}) {
    if (name == PhaseName(p)) return p;
  }
  return TransferPhase::kStart;
}

bool StopHasBlock(const SessionStop& s) {
  return s.phase == TransferPhase::kWriting || s.phase == TransferPhase::kVerifying;
}

const char* StopCauseName(StopCause cause) {
  switch (cause) {
    case StopCause::kRefused:
      return "refused";
    case StopCause::kNoAnswer:
      return "no-answer";
    case StopCause::kResendFailed:
      return "resend-failed";
    case StopCause::kImageUnreadable:
      return "image-unreadable";
    case StopCause::kUnknown:
      return "unknown";
    case StopCause::kAdapterGone:
      return "adapter-gone";
    case StopCause::kNone:
      break;
  }
  return "";
}

StopCause StopCauseOfName(std::string_view name) {
  // Tested first because kNone's name is the empty string; the search below leaves kNone out and
  // would end at kUnknown.
  if (name.empty()) return StopCause::kNone;
  for (const StopCause c : {StopCause::kRefused, StopCause::kNoAnswer, StopCause::kResendFailed,
                            StopCause::kImageUnreadable, StopCause::kAdapterGone}) {
    if (name == StopCauseName(c)) return c;
  }
  return StopCause::kUnknown;
}

SessionStop StopOf(const ProtocolState& ps, uint8_t liveState, bool byTimeout, bool resendFailed,
                   bool wrote) {
  SessionStop s;
  s.phase = PhaseOfState(liveState);
  // Widened to 64 bits before the addition, so a file size near the 32-bit limit cannot wrap and
  // give a tiny count.
  s.blocks = static_cast<uint32_t>((uint64_t{ps.fileSize} + kMaxBlock - 1) / kMaxBlock);
  if (s.phase == TransferPhase::kWriting || s.phase == TransferPhase::kVerifying) {
    // Counted from 0: a position of kMaxBlock is the start of block 1.
    s.block = ps.filePos / kMaxBlock;
  }
  // A verify or a reset follows the writes, whatever became of them.
  s.halfWritten =
      wrote || s.phase == TransferPhase::kVerifying || s.phase == TransferPhase::kResetting;
  // The order decides. A failed resend wins whatever the result says, and kResultNoAnswer counts
  // as no answer only together with a timeout. What is left is a refusal, the one cause that
  // carries a status.
  if (resendFailed) {
    s.cause = StopCause::kResendFailed;
  } else if (byTimeout && ps.result == kResultNoAnswer) {
    s.cause = StopCause::kNoAnswer;
  } else if (ps.result == kResultImageReadFailed) {
    s.cause = StopCause::kImageUnreadable;
  } else {
    s.cause = StopCause::kRefused;
    s.status = ps.result;
  }
  return s;
}

}  // namespace qv
