// The one on-ramp of the windows to the upgrades' road (workflow/upgrade_fleet.h): the
// hooks every upgrade a window starts runs with (the find command's and the segment
// window's), made from what the shell has (its history, its record of the PC's devices,
// its port and clock), and the run itself. The devices' locks are the road's.
//
// GUI thread; the run blocks it, the window kept alive through the passes' hooks.
#pragma once

#include <functional>
#include <vector>

#include "workflow/upgrade_fleet.h"

namespace qv {

class ShellAccess;

// The passes of an upgrade's loop from one forced repaint of the windows to the next.
constexpr int kRepaintEvery = 12;

// What the window does between the road's passes; either may be empty.
struct WindowPasses {
  // Once a pass: the window's share of its events.
  std::function<void()> service;
  // Asked each pass from the kRepaintEvery-th since the last repaint on: repaint the windows
  // at once and say true, or false to be asked again at the next pass.
  std::function<bool()> repaint;
};

// The hooks of a window's run: `passes` between the passes, no pass waiting on the wire
// longer than the port's receive wait (so that the window answers while a device boots
// before its read-back), the sessions' lines into the shell's history and its record of
// devices, and what cannot be written said through the shell. The caller adds the hooks of
// its own members (onStart, onEnd, onReadBack...).
FleetHooks WindowFleetHooks(ShellAccess& shell, WindowPasses passes);

// Runs `members` all at once on the shell's port, timed by its clock.
void RunFromWindow(ShellAccess& shell, std::vector<FleetMember>& members, const FleetHooks& hooks);

}  // namespace qv
