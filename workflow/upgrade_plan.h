// What an upgrade run decides for one device before anything is written: write it, leave it
// (current), refuse an older image, or refuse a device no image suits or that did not
// answer. The real run and `quorvel-cli upgrade --dry-run` take their decisions from this one
// function, so a plan cannot say other than what the run then does. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum class PlanStep : uint8_t {
  kWrite,      // it is written (versions before and after; half-written before, maybe)
  kCurrent,    // it runs the image's version already: left alone
  kOlder,      // the image is older than what it runs: refused unless allowed
  kNotSuited,  // no image suits it (or the one given does not, or cannot be sent whole)
  kNotFound,   // it did not answer, or the search did not find it
  kLocked,     // another program holds it
};

// The step's name in documents: "write", "current", "older", "not-suited", "not-found",
// "locked".
const char* PlanStepName(PlanStep step);

// True when the user must be asked before an image of version `upgrade` replaces
// `current`: only when the first four characters of both are all at most '9' (decimal
// digits pass, the hex letters do not) and `upgrade` is lower than `current`, compared
// ignoring case. A character missing from a short text counts as a letter, so then no
// question is asked; bytes above 0x7F count as letters too.
bool NeedsOlderVersionQuestion(std::string_view current, std::string_view upgrade);

// The facts of a device paired with an image.
struct PlanFacts {
  std::string deviceVersion;  // what it claims to run
  std::string imageVersion;
  // The last session this PC recorded for it left it half-written: its claim proves nothing.
  bool halfWrittenBefore = false;
  bool reinstall = false;     // write it even when current
  bool olderAllowed = false;  // write an older image without asking (--yes, or a yes given)
};

// kWrite, kCurrent or kOlder for a device paired with an image. One that runs the image's
// version is current unless reinstalled or left half-written (then its claim proves
// nothing); an older image (NeedsOlderVersionQuestion) is refused unless allowed.
PlanStep DecideUpgrade(const PlanFacts& facts);

}  // namespace qv
