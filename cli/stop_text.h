// How quorvel-cli words a session that stopped short (workflow/session_stop.h): the place
// ("while writing block 3 of 32", "at the reset"), the cause ("the device refused it with
// status 5", "the device stopped answering (60 tries)") and, once it had been written to,
// that the device must be upgraded again. Also the joining of a message of several lines
// into one, for the places that keep a device to one line. Pure; any thread.
#pragma once

#include <string>

#include "workflow/session_stop.h"

namespace qv::cli {

// "while writing block 3 of 32", "while verifying block 0 of 32", "at the start",
// "at the reset". Blocks count from 0, as the emulator's items do.
std::string StopPlace(const SessionStop& stop);
// What happened there.
std::string StopCauseText(const SessionStop& stop);
// "ZK000003 failed while writing block 3 of 32: the device refused it with status 5;
// ZK000003 is half-written and must be upgraded again" (the last part once written to).
std::string StopReason(const std::string& device, const SessionStop& stop);
// The same without the device's name, for a fleet's summary line: "failed while ...;
// half-written, must be upgraded again".
std::string StopSummary(const SessionStop& stop);
// The phase's name in documents: "start", "write", "verify", "reset".
const char* StopPhaseName(const SessionStop& stop);
// True when the stop names a block (a write or a verify).
bool StopHasBlock(const SessionStop& stop);

// `text` on one line: each line end and the blanks around it become one blank.
std::string OneLine(const std::string& text);

}  // namespace qv::cli
