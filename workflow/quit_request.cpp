/*
 * Remembers in one flag that a quit came during an upgrade, until TakeHeldQuit reads and clears
 * it.
 */
#include "workflow/quit_request.h"

#include "workflow/upgrade_busy.h"

namespace qv {
namespace {
bool g_heldQuit = false;
}  // namespace

bool HoldQuitWhileUpgrading() {
  if (!upgradeBusy) return false;
  g_heldQuit = true;
  return true;
}

bool QuitIsHeld() { return g_heldQuit; }

bool TakeHeldQuit() {
  const bool held = g_heldQuit;
  g_heldQuit = false;
  return held;
}

}  // namespace qv
