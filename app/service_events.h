// Servicing the window system from a loop of our own (the upgrade's passes): one waiting
// event per call, so a pass never stalls behind a backlog of them. GUI thread only.
#pragma once

#include <chrono>

namespace qv {

// Handles one waiting event: a native one if one waits, else the first of the events wx
// itself has queued (posted commands, CallAfter), which a native loop does not report as
// waiting. Nothing when none waits.
void ServiceOneEvent();

// Handles waiting events, one at a time, until none waits or `budget` has gone by (at least
// one when one waits): a loop whose passes take long answers a key, which brings several
// events, within a few passes.
void ServiceEventsFor(std::chrono::microseconds budget);

}  // namespace qv
