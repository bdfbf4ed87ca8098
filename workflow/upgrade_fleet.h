// Several upgrades side by side on one packet port: one session per device, a wait on the
// capture that serves them all, and each frame handed to the session of the device it came
// from.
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
#include "workflow/upgrade_run.h"

namespace qv {

struct FleetMember {
  MacAddress mac{};
  std::string path;
  uint16_t typeMode = 0;               // the type field the device answered under
  ProgressDisplay* display = nullptr;  // the caller's; must outlive the run
  // Filled by the run.
  UpgradeOutcome outcome = UpgradeOutcome::kFailed;
  uint16_t result = 0;      // the session's result code
  uint64_t framesSent = 0;  // frames this device's session sent
};

// Runs every member's upgrade, at most `jobs` at once (0: all at once), starting them in
// order. `onStart(i)` is told before member i's start frame, `onEnd(i)` once its outcome
// is set; either may be empty.
// The machine is kept from sleeping while sessions run; `noSleepLock` is told why not when
// that fails.
void RunUpgrades(PacketPort& port, std::vector<FleetMember>& members, size_t jobs,
                 const std::function<void(size_t)>& onStart = {},
                 const std::function<void(size_t)>& onEnd = {},
                 const std::function<void(const std::string&)>& noSleepLock = {});

}  // namespace qv
