// One run of `quorvel-cli upgrade`: the devices on their way from their pairing to their
// report, and what the steps share (the options, the port, FILE, the status line of the wait
// lines and the bar, the deferral of the requests to stop). One DEVICE, a list and --all all
// take the same steps; a run that named one DEVICE reports as that device's upgrade, the
// others as a fleet. Made and used on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress/progress.h"
#include "cli/upgrade/read_back.h"
#include "cli/upgrade/session_signals.h"
#include "cli/wire/device_ops.h"
#include "image/identity_record.h"
#include "net/packet_port.h"
#include "platform/mac_address.h"
#include "workflow/device_store.h"
#include "workflow/session_stop.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_lock.h"
#include "workflow/upgrade_plan.h"
#include "workflow/upgrade_record.h"

namespace qv::cli {

// How a device's upgrade ended, as every report gives it.
struct UnitEnd {
  int status = 0;  // the exit status of a run of this device alone
  Text message;    // the text the user knows ("Access Target Error!"), or empty
  Text reason;     // what went wrong, or empty
};

// The text a document's "message" and a summary give: the message, or the reason where
// there is none.
inline Text MessageOrReason(const UnitEnd& end) {
  return end.message.empty() ? end.reason : end.message;
}

struct UpgradeUnit {
  uint16_t typeMode = 0;  // the type field it answered its identity query under
  IdentityRecord imageRec;
  std::string file;
  // Set when the device ends before its session; `askedRefusal` when that was the answer
  // to the older-version question, whose line is written already.
  std::optional<UnitEnd> refused;
  bool askedRefusal = false;
  // What the refusal was (not found, not suited, locked), for the plan.
  PlanStep refusedAs = PlanStep::kNotFound;
  // The device's lock, from before its first frame to the end of its read-back.
  UpgradeLock lock;
  // The device runs the image's version already: not written (unless --reinstall), status 0.
  bool current = false;
  // The start of the last session this PC recorded for the device, when it left the device
  // half-written (record.halfWrittenBefore): it is written whatever it claims.
  std::string halfWrittenWhen;
  // --dry-run: the decision the run would take (PlanOf), once paired.
  std::optional<PlanStep> plan;
  // The device's facts (name, MAC, identity and version once read, half-written before),
  // then its upgrade as the road recorded it; and how it ended.
  UpgradeRecord record;
  UnitEnd end;
  // Filled by the read-back; none when it was not done.
  std::optional<ReadBack> readBack;
};

// What the device answered to its identity query; an empty record when it did not.
inline IdentityRecord DeviceIdentity(const UpgradeUnit& u) {
  return u.record.identityBefore.value_or(IdentityRecord{});
}

struct UpgradeJob {
  explicit UpgradeJob(const Invocation& invocation)
      : inv(invocation), line(invocation.err, ErrIsTerminal(invocation)) {}
  UpgradeJob(const UpgradeJob&) = delete;
  UpgradeJob& operator=(const UpgradeJob&) = delete;

  const Invocation& inv;
  StatusLine line;     // the countdown, the identity waits and a device's bar
  bool alone = false;  // one DEVICE was named
  std::optional<std::string> file;
  IdentityRecord fileRec;
  PacketPort* port = nullptr;     // once bound
  LanSettings lan;                // the binding's, then what the search found
  bool searched = false;          // the wire was searched: its type field is the devices'
  bool catalogueWritten = false;  // the walk may trust "Bin.id"
  std::vector<UpgradeUnit> units;
  // Made at the first start frame and kept until the report is written: a request after
  // the sessions only ends the read-backs early.
  std::optional<InterruptDeferral> deferral;
  HistoryWriter* history = nullptr;    // where each device's session is recorded; none: nowhere
  const DeviceStore* store = nullptr;  // this PC's record of its devices; none: the history alone
  std::vector<HistoryEntry> sessions;  // the history's sessions as the run began
};

}  // namespace qv::cli
