// How quorvel-cli words a session that stopped short (workflow/session_stop.h): the place
// ("while writing block 3 of 32", "at the reset"), the cause ("the device refused it with
// status 5", "the device stopped answering (60 tries)") and, once it had been written to,
// that the device must be upgraded again. Also the joining of a message of several lines
// into one, for the places that keep a device to one line. Pure; any thread.
#pragma once

#include <string>

#include "cli/output/text.h"
#include "workflow/session_stop.h"

namespace qv::cli {

// "while writing block 4 of 32", "while verifying block 1 of 32", "at the start",
// "at the reset" (workflow/stop_words.h, the words every view takes).
Text StopPlace(const SessionStop& stop);
// What happened there.
Text StopCauseText(const SessionStop& stop);
// "ZK000003 failed while writing block 3 of 32: the device refused it with status 5;
// ZK000003 is half-written and must be upgraded again" (the last part once written to).
Text StopReason(const std::string& device, const SessionStop& stop);
// The same without the device's name, for a fleet's summary line: "failed while ...;
// half-written, must be upgraded again".
Text StopSummary(const SessionStop& stop);
using qv::StopHasBlock;
using qv::StopPhaseName;

// `text` on one line: each line end and the blanks around it become one blank.
std::string OneLine(const std::string& text);

}  // namespace qv::cli
