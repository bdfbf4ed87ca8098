// The road every upgrade takes, one device or many: one session per device on one packet
// port, a wait on the capture that serves them all, and each frame handed to the session of
// the device it came from. A single upgrade is a fleet of one.
//
// A member may ask for its device's identity first (the caller pairs it with an image when
// it comes, or parks it until every first read has ended) and for its identity again after
// its reset; those reads run side by side with the upgrades, so devices that do not answer
// cost one budget together. The caller owns the progress displays. Runs on the caller's
// thread and blocks until every member has ended. One device's failure never touches
// another's session. Each member's record (workflow/upgrade_record.h) is filled as its
// session goes, and its history lines are written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/mac_address.h"
#include "protocol/upgrade_engine.h"
#include "workflow/device_store.h"
#include "workflow/session_stop.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_lock.h"
#include "workflow/upgrade_record.h"

namespace qv {

// What a member does once its first identity read has ended.
enum class Admit : uint8_t {
  kGo,    // upgrade it (path, settings and display set)
  kSkip,  // leave it: the caller has ended it
  kPark,  // wait until every first identity read has ended (FleetHooks::onIdentifiesEnded)
};

struct FleetMember {
  MacAddress mac{};
  std::string path;
  SessionSettings settings;  // the device's type field and the pace
  // The caller's; must outlive the run. None: the progress is shown nowhere.
  ProgressDisplay* display = nullptr;
  // Called with the member's session before it is prepared (to watch its re-sends); may be
  // empty. The session is the run's: it lives until the member's upgrade (and its read-back)
  // has ended.
  std::function<void(ProtocolEngine&)> prepare;
  // The device's lock: the caller's when held already, else taken by the run before
  // anything is sent (kLocked when refused, with the text in lock.refusal()). The member
  // keeps it after the run, for the read-back; dropping the member lets it go.
  UpgradeLock lock;
  // The member's record: the caller's when set (it must outlive the run), else `own`. The
  // caller may set its device's facts (the run fills those left empty from the MAC, the
  // first identity read and the image); the run fills the rest.
  UpgradeRecord* record = nullptr;
  UpgradeRecord own;
  UpgradeRecord& Record() { return record ? *record : own; }
  const UpgradeRecord& Record() const { return record ? *record : own; }

  // Read the identity first, under settings.typeMode (or either type field when !typeKnown,
  // the one it answers under becoming settings.typeMode); FleetHooks::onIdentified then sets
  // `admit`.
  bool identifyFirst = false;
  bool typeKnown = true;
  bool identified = false;  // the first read gave `identity`
  IdentityRecord identity{};
  Admit admit = Admit::kGo;
  // After a done reset: read the identity again, with the whole budget, unless
  // FleetHooks::stopReadBacks says otherwise (the record's identityAfter and
  // readBackStopped tell).
  bool readBack = false;
};

// What the caller hears of a run; every member may be empty.
struct FleetHooks {
  std::function<void(size_t)> onStart;    // member i is about to be locked and prepared
  std::function<void(size_t)> onStarted;  // member i's start frame is out, its display cleared
  std::function<void(size_t)> onEnd;      // member i's outcome is set
  // After each pass (the steps of every running session and before the wait that follows),
  // not after the pass that ended the last session; and within a pass, between starts or
  // ends, when many take long together.
  std::function<void()> eachPass;
  // Told why when the machine cannot be kept from sleeping; the sessions run on.
  std::function<void(const std::string&)> noSleepLock;
  // Member i's first identity read has ended (`identified` says how): set its `admit`, and
  // for kGo its path and display. Without this hook every member goes.
  std::function<void(size_t)> onIdentified;
  // Once, when every first identity read has ended and some member is parked: set
  // the `admit` of each parked one to kGo or kSkip.
  std::function<void()> onIdentifiesEnded;
  // Member i's read-back has ended (`identityAfter` tells).
  std::function<void(size_t)> onReadBack;
  // Asked each pass while read-backs run: true ends them, and those to come, at once.
  std::function<bool()> stopReadBacks;
  // The longest a pass waits on the port.
  uint32_t maxWaitMs = 1000;
  // Where each session's lines go (RecordWritten says which); none: nowhere. While a
  // session is written its "abandoned" line is kept ready for a third request
  // (SignalDeferral::SetLastRecords).
  HistoryWriter* history = nullptr;
  // Told the reason the first time a line cannot be written; the sessions go on.
  std::function<void(const std::string&)> historyNotWritten;
  // This PC's record of its devices; none: the history alone. A session whose start it
  // cannot take ends before its start frame (kStartFailed); `storeNotWritten` is told why,
  // each time a line is not taken.
  const DeviceStore* store = nullptr;
  std::function<void(const std::string&)> storeNotWritten;
  // The set of members being written has changed (one started or ended), after the ready
  // "abandoned" lines were made again.
  std::function<void()> writingChanged;
};

// True while member `m` is being written: its started line is out and its session has not
// ended.
bool BeingWritten(const FleetMember& m);

// Runs every member's upgrade, at most `jobs` upgrade sessions at once (0: all at once),
// starting them in the order they are admitted; identity reads do not count against
// `jobs`. Each member's device is locked before its image is opened: a device another
// program writes ends at once with kLocked and the others go on. The machine is kept from
// sleeping from the first start frame to the end. The starts go in batches: a batch's
// records are on the disk together before any of its start frames, which are then spread
// over one pace, the sessions started before stepped meanwhile. Every member's image is
// closed when the run returns. The sessions the run makes, its waits and its records' times
// go by `clock`.
void RunUpgrades(PacketPort& port, Clock& clock, std::vector<FleetMember>& members, size_t jobs,
                 const FleetHooks& hooks = {});

}  // namespace qv
