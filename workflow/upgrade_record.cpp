#include "workflow/upgrade_record.h"

#include <cstdio>
#include <random>

#include "workflow/messages.h"

namespace qv {

bool RecordWritten(const UpgradeRecord& r) {
  return r.began && r.outcome != UpgradeOutcome::kLocked;
}

bool BeingWritten(const UpgradeRecord& r) {
  return r.startLogged && !r.endLogged && !r.sessionEnded;
}

HistoryEntry HistoryEntryOf(const UpgradeRecord& r, RecordLine line) {
  HistoryEntry e;
  e.time = IsoTimeText(r.started);
  e.session = r.session;
  e.adapter = r.adapter;
  e.device = r.device;
  e.mac = FormatMac(r.mac);
  e.versionBefore = r.versionBefore;
  e.imagePath = r.imagePath;
  e.imageSize = r.imageSize;
  e.imageSha256 = r.imageSha256;
  e.imageVersion = r.imageVersion;
  e.halfWrittenBefore = r.halfWrittenBefore;
  if (line == RecordLine::kStarted) {
    e.outcome = kOutcomeStarted;
    return e;
  }
  e.seconds = r.seconds;
  e.framesSent = r.framesSent;
  if (line == RecordLine::kAbandoned) {
    // Whatever it had reached, the flash may hold part of the image now.
    e.outcome = kOutcomeAbandoned;
    e.phase = StopPhaseName(r.stop);
    e.halfWritten = true;
    return e;
  }
  e.outcome = OutcomeName(r.outcome);
  e.result = r.result;
  if (const char* message = OutcomeMessage(r.outcome)) e.message = message;
  if (r.stop.cause != StopCause::kNone) {
    e.phase = StopPhaseName(r.stop);
    if (StopHasBlock(r.stop)) e.block = r.stop.block;
    e.cause = StopCauseName(r.stop.cause);
    e.halfWritten = r.stop.halfWritten;
  }
  e.versionAfter = r.versionAfter;
  e.confirmed = r.versionAfter && *r.versionAfter == r.imageVersion;
  return e;
}

std::string NewSessionId() {
  static std::mt19937_64 next{
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
  char id[17];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(next()));
  return id;
}

}  // namespace qv
