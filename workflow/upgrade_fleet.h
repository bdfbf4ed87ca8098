// The road every upgrade takes, one device or many: one session per device on one packet
// port, a wait on the capture that serves them all, and each frame handed to the session of
// the device it came from. A single upgrade (RunUpgrade) is a fleet of one.
//
// The caller pairs each device with its image first and owns the progress displays. Runs
// on the caller's thread and blocks until every session has ended. One device's failure
// never touches another's session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/mac_address.h"
#include "protocol/upgrade_engine.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_run.h"

namespace qv {

struct FleetMember {
  MacAddress mac{};
  std::string path;
  SessionSettings settings;            // the device's type field and the pace
  ProgressDisplay* display = nullptr;  // the caller's; must outlive the run
  // The caller's own session and engine, used instead of ones the run makes when both are
  // set (then `display` and `settings` are not used); they must outlive the run.
  TargetDevice* session = nullptr;
  CUpgradeDlg* engine = nullptr;
  // Called with the member's session before it is prepared (to watch its re-sends); may be
  // empty.
  std::function<void(ProtocolEngine&)> prepare;
  // Filled by the run.
  UpgradeOutcome outcome = UpgradeOutcome::kFailed;
  uint16_t result = 0;      // the session's result code
  uint64_t framesSent = 0;  // frames this device's session sent
};

// What the caller hears of a run; every member may be empty.
struct FleetHooks {
  std::function<void(size_t)> onStart;    // member i is about to be prepared
  std::function<void(size_t)> onStarted;  // member i's start frame is out, its display cleared
  std::function<void(size_t)> onEnd;      // member i's outcome is set
  // After each pass (the steps of every running session and before the wait that follows),
  // not after the pass that ended the last session.
  std::function<void()> eachPass;
  // Told why when the machine cannot be kept from sleeping; the sessions run on.
  std::function<void(const std::string&)> noSleepLock;
  // The longest a pass waits on the port.
  uint32_t maxWaitMs = 1000;
};

// Runs every member's upgrade, at most `jobs` at once (0: all at once), starting them in
// order. The machine is kept from sleeping from the first start frame to the end. Every
// member's image is closed when the run returns.
void RunUpgrades(PacketPort& port, std::vector<FleetMember>& members, size_t jobs,
                 const FleetHooks& hooks = {});

}  // namespace qv
