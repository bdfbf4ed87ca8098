/*
 * Raises SIGTERM in the calling process; true when raise reports success.
 */
#include <signal.h>

#include "tests/app/windows/end_signal.h"

namespace qv::test {

bool RaiseEndSignal() { return ::raise(SIGTERM) == 0; }

}  // namespace qv::test
