/*
 * Defines one namespace-wide set of session variables and returns them to their initial values,
 * both buffers zeroed, in a single call.
 */
#include "protocol/protocol_state.h"

namespace qv {

ProtocolState g_protocolState;
uint16_t FrameTypeMode = 0;
std::array<uint8_t, kFrameBufferSize> rxFrame{};
uint32_t rxFrameLength = 0;
std::array<uint8_t, kMaxBlock> blockBuf{};
IdentityRecord imageIdentity{};

void ResetProtocolGlobals() {
  g_protocolState = ProtocolState{};
  FrameTypeMode = 0;
  rxFrame.fill(0);
  rxFrameLength = 0;
  blockBuf.fill(0);
  imageIdentity = IdentityRecord{};
}

}  // namespace qv
