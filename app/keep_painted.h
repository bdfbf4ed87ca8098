// Keeping the windows painted and answering while the GUI thread waits on the wire (the
// search, an identity read): paint, timers and the window manager's events are serviced,
// user input waits until the operation has ended, so no command can run meanwhile.
// GUI thread only.
#pragma once

#include <functional>

namespace qv {

class QuitDeferral;

// A session's betweenWaits hook that does the above at most every few milliseconds and
// turns deferred signals into `deferral`'s quit request (`deferral` may be nullptr).
std::function<void()> KeepWindowsPainted(QuitDeferral* deferral);

}  // namespace qv
