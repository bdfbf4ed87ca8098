// The system's own request to end the process, as a service manager or `kill` sends it.
#pragma once

namespace qv::test {

// Sends the process its end signal; false where the system has none for a window program.
bool RaiseEndSignal();

}  // namespace qv::test
