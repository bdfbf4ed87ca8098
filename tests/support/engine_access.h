// What tests and the fuzzer set up inside a session: its record, its type field, the image's
// identity. Nothing of the product uses it.
#pragma once

#include "protocol/protocol_engine.h"

namespace qv {

struct ProtocolEngineTestAccess {
  static ProtocolState& State(ProtocolEngine& e) { return e.protocolState; }
  static uint16_t& TypeMode(ProtocolEngine& e) { return e.FrameTypeMode; }
  static IdentityRecord& ImageIdentity(ProtocolEngine& e) { return e.imageIdentity; }
};

inline ProtocolState& SessionState(ProtocolEngine& e) { return ProtocolEngineTestAccess::State(e); }
inline uint16_t& SessionTypeMode(ProtocolEngine& e) {
  return ProtocolEngineTestAccess::TypeMode(e);
}
inline IdentityRecord& SessionImageIdentity(ProtocolEngine& e) {
  return ProtocolEngineTestAccess::ImageIdentity(e);
}

}  // namespace qv
