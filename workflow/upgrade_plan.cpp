/*
 * Turns a device's facts into a step by testing for an equal version first, then for an older
 * image through NeedsOlderVersionQuestion, and falling through to a write when neither holds it
 * back.
 */
#include "workflow/upgrade_plan.h"

#include "platform/ascii.h"

namespace qv {
namespace {

constexpr size_t kVersionChars = 4;

// The character at `i`, or 'F' (a letter) past the end of the text.
unsigned char VersionCharAt(std::string_view text, size_t i) {
  // Unsigned, because a signed byte above 0x7F would be negative and pass the digit test.
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 'F';
}

}  // namespace

bool NeedsOlderVersionQuestion(std::string_view current, std::string_view upgrade) {
  for (size_t i = 0; i < kVersionChars; ++i) {
    if (VersionCharAt(current, i) > '9' || VersionCharAt(upgrade, i) > '9') return false;
  }
  // All eight characters are present here; compare the four-character texts.
  for (size_t i = 0; i < kVersionChars; ++i) {
    const auto u = static_cast<unsigned char>(AsciiLower(upgrade[i]));
    const auto c = static_cast<unsigned char>(AsciiLower(current[i]));
    // The first difference decides: going from "1203" to "1198", the second characters give '1' <
    // '2', so true.
    if (u != c) return u < c;
  }
  return false;
}

const char* PlanStepName(PlanStep step) {
  switch (step) {
    case PlanStep::kWrite:
      return "write";
    case PlanStep::kCurrent:
      return "current";
    case PlanStep::kOlder:
      return "older";
    case PlanStep::kNotSuited:
      return "not-suited";
    case PlanStep::kNotFound:
      return "not-found";
    case PlanStep::kLocked:
      return "locked";
  }
  return "not-found";
}

PlanStep DecideUpgrade(const PlanFacts& f) {
  if (!f.halfWrittenBefore && f.deviceVersion == f.imageVersion && !f.reinstall) {
    return PlanStep::kCurrent;
  }
  // A half-written device is tested too: one claiming "1203" still gets kOlder for "1198" unless
  // olderAllowed is set.
  if (NeedsOlderVersionQuestion(f.deviceVersion, f.imageVersion) && !f.olderAllowed) {
    return PlanStep::kOlder;
  }
  return PlanStep::kWrite;
}

}  // namespace qv
