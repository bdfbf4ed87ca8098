// The words of a session that stopped short (workflow/session_stop.h), for every view: the
// place ("while writing block 4 of 768", blocks counted from 1 as a person counts them; the
// documents keep the index from 0) and the cause ("the device refused it with status 5").
// Each text comes as written, which documents keep, and in the user's language, which the
// command line's lines and the windows show. Pure; any thread once the catalogue is chosen.
#pragma once

#include <string>

#include "workflow/session_stop.h"

namespace qv {

struct StopWords {
  std::string c;      // as written
  std::string shown;  // in the user's language
};

// "while writing block 4 of 32", "while verifying block 1 of 32", "at the reset", "at the
// start".
StopWords StopPlaceWords(const SessionStop& stop);
// What happened there; empty for kNone.
StopWords StopCauseWords(const SessionStop& stop);
// "while writing block 4 of 32: the device refused it with status 5", as a window's reason
// column gives it; empty for kNone.
StopWords StopWhereAndWhy(const SessionStop& stop);

// The longest an image may be from segment `codeSegment` (ReachableImageBytes), as the
// reason of its refusal: "r100.bin is 3221225472 bytes; from segment 1000 the frames reach
// 983040 bytes (its later blocks would wrap the segment and overwrite its first)".
StopWords TooLongWords(const std::string& file, uint64_t size, uint16_t codeSegment);

}  // namespace qv
