/*
 * Replaces a JSON line's progress values with marks and returns the text together with the
 * counters behind them, so the numbers come from the atomics when the text is written, not when it
 * is made.
 */
#include "workflow/live_counts.h"

#include "workflow/session_stop.h"

namespace qv {

void MarkLiveCounts(nlohmann::ordered_json& o, const LiveCounts& live,
                    std::vector<LiveText::Count>& counts) {
  std::vector<std::string> phases;
  for (int p = 0; p <= static_cast<int>(TransferPhase::kFailed); ++p) {
    phases.push_back(std::string("\"") + PhaseName(static_cast<TransferPhase>(p)) + "\"");
  }
  auto mark = [&](const char* key, const std::atomic<int64_t>& value, LiveText::Form form,
                  std::vector<std::string> choices = {}) {
    // The mark is the index its count is about to get, so it is taken before the push; on an empty
    // list phase gets 0 and block 1.
    o[key] = LiveText::Mark(counts.size());
    counts.push_back({&value, form, std::move(choices)});
  };
  mark("phase", live.phase, LiveText::Form::kChoice, std::move(phases));
  mark("block", live.block, LiveText::Form::kNumberOrNull);
  mark("framesSent", live.framesSent, LiveText::Form::kNumber);
  mark("seconds", live.ms, LiveText::Form::kMillisAsSeconds);
}

LiveText LiveLine(std::string_view line, const LiveCounts& live) {
  using Json = nlohmann::ordered_json;
  Json o = Json::parse(line.begin(), line.end(), nullptr, false);
  // Parsing is told not to throw, so bad JSON arrives here as a non-object and the line passes
  // through unchanged.
  if (!o.is_object()) return std::string(line);
  std::vector<LiveText::Count> counts;
  MarkLiveCounts(o, live, counts);
  return LiveText::FromMarked(o.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n",
                              std::move(counts));
}

}  // namespace qv
