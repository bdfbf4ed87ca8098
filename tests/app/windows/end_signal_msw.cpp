#include "tests/app/windows/end_signal.h"

namespace qv::test {

// A window program of Windows has no console, so no console control event reaches it: its
// end comes as the session's end, which the tests ask about on both systems.
bool RaiseEndSignal() { return false; }

}  // namespace qv::test
