/*
 * Starts a reply wait: start tick, length in units, full retry count.
 */
#include "platform/clock.h"
#include "protocol/protocol_engine.h"

namespace qv {

void ArmTimer(ProtocolState& ps, uint16_t units, Clock& clock) {
  ps.timerStart = clock.TickCount();
  ps.timeoutSecs = units;
  ps.retriesLeft = kRetries;
}

}  // namespace qv
