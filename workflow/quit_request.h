// Quit requests that arrive while an upgrade runs.
//
// The find-and-upgrade command services window events during the transfer, and one of them
// may ask the application to end. Flashing must never be cut off, so the application's
// ExitMainLoop asks HoldQuitWhileUpgrading first; the command takes the held request after
// its loop and passes it on once the upgrade is over. GUI thread only.
#pragma once

namespace qv {

// True when an upgrade runs: the request is held (several count as one) and the caller
// must not end the main loop now. False otherwise, and nothing is held.
bool HoldQuitWhileUpgrading();

// True while a request is held.
bool QuitIsHeld();

// True once for a held request, which it clears.
bool TakeHeldQuit();

}  // namespace qv
