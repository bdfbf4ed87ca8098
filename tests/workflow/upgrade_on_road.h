// One device's upgrade on the road every upgrade takes (a fleet of one on the rig's port and
// clock), for the tests of what runs beneath it: the engine's frames, the pace, what a
// display is told.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/protocol/wire_rig.h"
#include "workflow/upgrade_fleet.h"

namespace qv::test {

// Upgrades the device at `mac` with the image at `path`, its progress on `display`; `prepare`
// (may be empty) is handed the session before it is prepared and may keep it until the run
// returns. The record the road filled.
inline UpgradeRecord UpgradeOnRoad(WireRig& rig, const MacAddress& mac, const std::string& path,
                                   ProgressDisplay& display,
                                   std::function<void(ProtocolEngine&)> prepare = {},
                                   const FleetHooks& hooks = {}) {
  std::vector<FleetMember> one(1);
  one[0].mac = mac;
  one[0].path = path;
  one[0].display = &display;
  one[0].prepare = std::move(prepare);
  RunUpgrades(rig.port, rig.clock, one, 0, hooks);
  return one[0].Record();
}

}  // namespace qv::test
