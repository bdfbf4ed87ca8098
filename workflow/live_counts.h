// How far a session being written has come, as plain counts: the upgrades' road
// (workflow/upgrade_fleet.h) stores them on every pass, and the lines and the document a
// third request leaves (SignalDeferral) read them at that moment, so an abandoned session
// says the frames it sent, the phase and block it stood in and the seconds it ran. The
// record that owns them shares them with its copies; any thread reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/live_text.h"
#include "protocol/upgrade_engine.h"

namespace qv {

struct LiveCounts {
  std::atomic<int64_t> framesSent{0};
  std::atomic<int64_t> phase{static_cast<int64_t>(TransferPhase::kStart)};
  std::atomic<int64_t> block{-1};  // counted from 0; -1 outside the writes and verifies
  std::atomic<int64_t> ms{0};      // since the session's start
};

// Sets `o`'s "framesSent", "phase", "block" and "seconds" to marks of `live`'s counts, which
// it adds to `counts` (LiveText::FromMarked).
void MarkLiveCounts(nlohmann::ordered_json& o, const LiveCounts& live,
                    std::vector<LiveText::Count>& counts);

// `line` (a JSON object with its line end) with those four keys read from `live` when it is
// written.
LiveText LiveLine(std::string_view line, const LiveCounts& live);

}  // namespace qv
