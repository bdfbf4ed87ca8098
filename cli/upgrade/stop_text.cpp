/*
 * Words a SessionStop for the reports and flattens messages for one-line output. StopReason and
 * StopSummary both build on StopPlace and StopCauseText, and add the upgrade-again clause only
 * when the stop is marked half-written.
 */
#include "cli/upgrade/stop_text.h"

#include "workflow/stop_words.h"

namespace qv::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Text StopPlace(const SessionStop& s) {
  const StopWords w = StopPlaceWords(s);
  return {w.c, w.shown};
}

Text StopCauseText(const SessionStop& s) {
  const StopWords w = StopCauseWords(s);
  return {w.c, w.shown};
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

// At a line end the blanks already copied are dropped and the whole run after it is skipped, so "a
// \r\n\n b" gives "a b"; blanks within a line stay.
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && IsBlank(out.back())) out.pop_back();
    while (i < text.size() && IsBlank(text[i])) ++i;
    // A line end at the very start or end of the text leaves no blank.
    if (!out.empty() && i < text.size()) out += ' ';
  }
  return out;
}

}  // namespace qv::cli
