// Servicing the window system from a loop of our own (the upgrade's passes): one waiting
// event per call, so a pass never stalls behind a backlog of them. GUI thread only.
#pragma once

namespace qv {

// Handles one waiting event: a native one if one waits, else the first of the events wx
// itself has queued (posted commands, CallAfter), which a native loop does not report as
// waiting. Nothing when none waits.
void ServiceOneEvent();

}  // namespace qv
