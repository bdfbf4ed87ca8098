/*
 * Derives from one upgrade record the names, yes-or-no answers and history lines that describe its
 * session. Outcome names go both ways, since OutcomeOfName searches with OutcomeName itself, and
 * LineOutcomeName falls back on them for a final line. RecordAsLine works on a copy and blanks
 * what the line cannot state, leaving the caller's record as it was.
 */
#include "workflow/upgrade_record.h"

#include <cstdio>
#include <random>

#include "workflow/messages.h"

namespace qv {

const char* OutcomeMessage(UpgradeOutcome outcome) {
  switch (outcome) {
    case UpgradeOutcome::kResendFailed:
      return kMsgResendFailed;
    case UpgradeOutcome::kDone:
      return kMsgUpgradeSucceeded;
    case UpgradeOutcome::kFailed:
      return kMsgUpgradeFailed;
    default:
      return nullptr;
  }
}

const char* OutcomeName(UpgradeOutcome outcome) {
  switch (outcome) {
    case UpgradeOutcome::kStartFailed:
      return "start-failed";
    case UpgradeOutcome::kStartNotSent:
      return "start-not-sent";
    case UpgradeOutcome::kResendFailed:
      return "resend-failed";
    case UpgradeOutcome::kDone:
      return "done";
    case UpgradeOutcome::kFailed:
      return "failed";
    case UpgradeOutcome::kLocked:
      return "locked";
    case UpgradeOutcome::kCurrent:
      return "current";
    case UpgradeOutcome::kRefused:
      return "refused";
    case UpgradeOutcome::kPlanned:
      return "planned";
    case UpgradeOutcome::kUnknown:
      break;
  }
  return "unknown";
}

UpgradeOutcome OutcomeOfName(std::string_view name) {
  for (const UpgradeOutcome o :
       {UpgradeOutcome::kStartFailed, UpgradeOutcome::kStartNotSent, UpgradeOutcome::kResendFailed,
        UpgradeOutcome::kDone, UpgradeOutcome::kFailed, UpgradeOutcome::kLocked,
        UpgradeOutcome::kCurrent, UpgradeOutcome::kRefused, UpgradeOutcome::kPlanned}) {
    // An outcome left out of this list would be written by name but read back as kUnknown.
    if (name == OutcomeName(o)) return o;
  }
  return UpgradeOutcome::kUnknown;
}

std::string LineOutcomeName(const UpgradeRecord& r, RecordLine line) {
  switch (line) {
    case RecordLine::kStarted:
      return "started";
    case RecordLine::kAbandoned:
      return "abandoned";
    case RecordLine::kInterrupted:
      return "interrupted";
    case RecordLine::kFinal:
      break;
  }
  return OutcomeName(r.outcome);
}

bool LeavesHalfWritten(const UpgradeRecord& r, RecordLine line) {
  return line != RecordLine::kFinal || r.stop.halfWritten;
}

bool Confirmed(const UpgradeRecord& r) {
  return r.versionAfter && *r.versionAfter == r.imageVersion;
}

bool RecordWritten(const UpgradeRecord& r) {
  // The began test matters because outcome starts as kFailed, so an untouched record would
  // otherwise pass.
  return r.began && r.outcome != UpgradeOutcome::kLocked;
}

bool BeingWritten(const UpgradeRecord& r) {
  // sessionEnded covers the read-back, when the session is over but its final line may not be out.
  return r.startLogged && !r.endLogged && !r.sessionEnded;
}

UpgradeRecord RecordAsLine(const UpgradeRecord& r, RecordLine line) {
  if (line == RecordLine::kFinal) return r;
  UpgradeRecord s = r;
  s.result = 0;
  s.versionAfter.reset();
  s.ended = {};
  if (line == RecordLine::kStarted) {
    s.stop = {};
    s.seconds = 0;
    s.framesSent = 0;
    return s;
  }
  // Whatever it had reached, the flash may hold part of the image now.
  s.stop.cause = StopCause::kNone;
  s.stop.halfWritten = true;
  // StopHasBlock sees the stop with its cause already cleared; a block it does not vouch for
  // becomes 0.
  if (!StopHasBlock(s.stop)) s.stop.block = 0;
  return s;
}

std::string NewSessionId() {
  // Seeded once and kept, so later calls continue one sequence; the generator has no lock, so
  // calls must not overlap.
  static std::mt19937_64 next{
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
  char id[17];
  // Sixteen digits and the terminator fill id exactly; zero padding keeps the length fixed, so 255
  // gives "00000000000000ff".
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(next()));
  return id;
}

}  // namespace qv
