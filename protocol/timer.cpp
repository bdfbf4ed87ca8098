#include "platform/clock.h"
#include "protocol/protocol_engine.h"

namespace qv {

void ArmTimer(ProtocolState& ps, uint16_t units) {
  ps.timerStart = Clock::Current().TickCount();
  ps.timeoutSecs = units;
  ps.retriesLeft = kRetries;
}

}  // namespace qv
