// One device's upgrade as one record: who it was, what it was given, what became of it and
// why. The caller sets the device's facts; the upgrades' road (workflow/upgrade_fleet.h)
// fills the rest as the session goes, and writes the record's history lines: a "started"
// line before the start frame and the final line with the same session id, so that a
// program that is killed leaves a started line with no end. The LAN window, the
// find-and-upgrade command and the command line wrap a record; its history line and its
// entry in the command line's document are made from it by one table
// (workflow/record_schema.h). Plain data; the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/identity_record.h"
#include "platform/mac_address.h"
#include "workflow/live_counts.h"
#include "workflow/session_stop.h"

namespace qv {

enum class UpgradeOutcome {
  kStartFailed,   // StartUpgrade failed: nothing sent, no message
  kStartNotSent,  // the start frame could not be sent: image closed, no message
  kResendFailed,  // a frame could not be sent again after a time-out
  kDone,          // PS_DONE
  kFailed,        // PS_FAILED, whatever the result
  kLocked,        // another program writes the device: nothing sent, nothing opened
  // Decided before any session, by the caller: nothing sent.
  kCurrent,  // the device runs the image's version already
  kRefused,  // the device was not upgraded (no image suits it, an older one, not found)
  kPlanned,  // a dry run: its decision was made and nothing was written
  kUnknown,  // read from a record of another version under a name this one does not know
};

// The message the outcome ends with, or nullptr for none.
const char* OutcomeMessage(UpgradeOutcome outcome);
// The outcome's name in documents and the history: "start-failed", "start-not-sent",
// "resend-failed", "done", "failed", "locked", "current", "refused", "planned", "unknown".
const char* OutcomeName(UpgradeOutcome outcome);
// The outcome of a name OutcomeName gives; kUnknown for any other.
UpgradeOutcome OutcomeOfName(std::string_view name);

struct UpgradeRecord {
  // Set by the caller before the run.
  std::string device;
  MacAddress mac{};
  std::string versionBefore;  // what the device claimed to run; "" when it was not read
  // What the device answered to its identity query before the session; none: not read.
  std::optional<IdentityRecord> identityBefore;
  std::string imageVersion;  // the version in the image's identity record
  // The last session this PC recorded for the device left it half-written.
  bool halfWrittenBefore = false;

  // Filled by the road.
  std::string session;  // the id its history lines share
  std::string adapter;  // the interface its frames went out on
  // The image as the session began: its path made absolute, size and digest (read once
  // per image and run; none when the file could not be read). A caller that pairs the
  // device with an image before the run may keep that image's path here meanwhile.
  std::string imagePath;
  std::optional<uint64_t> imageSize;
  std::optional<std::string> imageSha256;
  bool began = false;  // got past its lock: the session is the history's
  // Wall times from the clock seam; the epoch's own value when not reached.
  std::chrono::system_clock::time_point started{}, ended{};
  double seconds = 0;  // from the clock seam
  UpgradeOutcome outcome = UpgradeOutcome::kFailed;
  uint16_t result = 0;      // the session's result code
  uint64_t framesSent = 0;  // frames this device's session sent
  // The session's counts as it goes, for the lines a third request leaves (made at its
  // start; the copies of the record share them).
  std::shared_ptr<LiveCounts> live;
  // Where and why it stopped short; cause kNone else (while it runs, the phase it stands in).
  SessionStop stop;
  bool wrote = false;         // a write frame has gone out
  bool sessionEnded = false;  // the outcome is set (its read-back may still run)
  // The identity read after a done reset; none when not read or unanswered.
  std::optional<IdentityRecord> identityAfter;
  std::optional<std::string> versionAfter;
  bool readBackStopped = false;  // a request ended the read-back (or kept it from starting)
  bool startLogged = false;      // its started line is written (or was tried)
  bool endLogged = false;        // its final line likewise
};

// Which line of a session a record is written as.
enum class RecordLine : uint8_t {
  kStarted,      // before the start frame
  kFinal,        // the session's end, with its read-back when one was made
  kAbandoned,    // the program ends at once while the device is written
  kInterrupted,  // read only: a started line that no end followed (the program was killed)
};

// The name a line of kind `line` gives as its outcome: "started", "abandoned",
// "interrupted", or for kFinal OutcomeName(r.outcome).
std::string LineOutcomeName(const UpgradeRecord& r, RecordLine line);

// True when a line of kind `line` of `r` leaves its device half-written: every line but a
// final one that did not stop half-way.
bool LeavesHalfWritten(const UpgradeRecord& r, RecordLine line);

// The version read back is the image's.
bool Confirmed(const UpgradeRecord& r);

// The one rule of what the history keeps: a session that got past its lock. A device
// another program holds was never touched, so nothing happened to record.
bool RecordWritten(const UpgradeRecord& r);

// True while `r`'s device is being written: its started line is out and its session has
// not ended.
bool BeingWritten(const UpgradeRecord& r);

// `r` as a line of kind `line` states it: a started line knows only the session's start, an
// abandoned one stands where the session stood, half-written.
UpgradeRecord RecordAsLine(const UpgradeRecord& r, RecordLine line);

// A fresh session id: 16 hex digits, unlikely to repeat on this PC.
std::string NewSessionId();

}  // namespace qv
