// Where and why an upgrade session stopped short of its end: the phase and the block in
// flight, what the device answered (a refusal and its status) or that it fell silent, and
// whether the device had already been written to. Filled by the upgrades' road
// (workflow/upgrade_fleet.h) from the session's typed state, never from a text; each
// display words it its own way. Plain data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/protocol_state.h"
#include "protocol/upgrade_engine.h"

namespace qv {

enum class StopCause : uint8_t {
  kNone,             // the session did not stop short (done, or never started)
  kRefused,          // the device answered with a nonzero status
  kNoAnswer,         // 60 tries without an acknowledgement
  kResendFailed,     // a frame could not be sent again after a time-out
  kImageUnreadable,  // the image could not be read for the next block
  kUnknown,          // read from a record of another version under a name this one does not know
  kAdapterGone,      // 60 tries while the PC's adapter was gone from the system
};

struct SessionStop {
  StopCause cause = StopCause::kNone;
  // kStart, kWriting, kVerifying or kResetting: the phase the session stood in.
  TransferPhase phase = TransferPhase::kStart;
  uint32_t block = 0;   // the block in flight, counted from 0 (writes and verifies only)
  uint32_t blocks = 0;  // the image's blocks
  uint16_t status = 0;  // kRefused: the device's status (the reset's is not kept: 7)
  // A write had been sent: the flash may hold part of the image, so the device must be
  // upgraded again before it is trusted.
  bool halfWritten = false;
  std::string adapter;  // kAdapterGone: the adapter's name as the user knows it
};

// The phase a live session state stands for: PS_START kStart, PS_WRITE kWriting, PS_VERIFY
// kVerifying, PS_RESET kResetting (anything else kStart).
TransferPhase PhaseOfState(uint8_t state);

// The phase's name in documents, progress lines and the history: "start", "erase",
// "write", "verify", "reset", "done" (a failure is never named: "start").
const char* PhaseName(TransferPhase phase);
// The name of the phase a session stopped in: "start", "write", "verify" or "reset" (a stop's
// phase is PhaseOfState's).
const char* StopPhaseName(const SessionStop& stop);
// The phase of a name PhaseName gives; kStart for any other.
TransferPhase PhaseOfName(std::string_view name);
// True when the stop names a block (a write or a verify).
bool StopHasBlock(const SessionStop& stop);
// The cause's name in documents and the history: "refused", "no-answer", "resend-failed",
// "image-unreadable", "adapter-gone", "unknown" ("" for kNone).
const char* StopCauseName(StopCause cause);
// The cause of a name StopCauseName gives; kUnknown for any other, kNone for "".
StopCause StopCauseOfName(std::string_view name);

// The stop of session `ps` that ended in PS_FAILED, or could not send a frame again, while
// it stood in `liveState` (its last state before the end). `byTimeout`: the time-out step
// ended it (so a result of 4 is silence, not a status); `wrote`: a write had been sent.
SessionStop StopOf(const ProtocolState& ps, uint8_t liveState, bool byTimeout, bool resendFailed,
                   bool wrote);

}  // namespace qv
