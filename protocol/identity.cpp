// The identity read: one session that asks the target for its IdentityRecord.

#include <algorithm>

#include "net/packet_port.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"

namespace qv {

int ProtocolEngine::BeginIdentity(const uint8_t* mac, IdentityRecord* room) {
  ProtocolState& ps = protocolState;
  std::copy_n(mac, ps.targetMac.size(), ps.targetMac.begin());
  ps.result = kResultOk;
  ArmTimer(ps, 1, clock_);
  ps.identityOut = room;
  ps.state = PS_IDENTIFY;
  return SendIdentify() == kSenderOk ? kIdentityOk : kIdentityFirstSendFailed;
}

int ProtocolEngine::ReadIdentity(const uint8_t* mac, IdentityRecord* room) {
  const ProtocolState& ps = protocolState;
  if (BeginIdentity(mac, room) != kIdentityOk) return kIdentityFirstSendFailed;
  do {
    ReceiveIdentityReply();
    if (CheckTimeout() != kTimeoutOk) return kIdentityResendFailed;
  } while (ps.state != PS_DONE && ps.state != PS_FAILED);
  return ps.result;
}

int ProtocolEngine::ReceiveIdentityReply() {
  if (ReceiveFrame() == 0) return kNothingReceived;
  return HandleIdentityReply(rxFrame.data(), rxFrameLength) == 0 ? kReplyHandled : kReplyRejected;
}

int ProtocolEngine::HandleIdentityReply(const uint8_t* frame, uint32_t length) {
  ProtocolState& ps = protocolState;
  FrameView f(frame, length);
  // Too short to carry a type or source: nobody's reply.
  if (!f.HasHeader()) return kReplyRejected;
  const bool otherType = f.type() != TypeForMode(FrameTypeMode);
  if (otherType && !(identityAnyType_ && f.type() == TypeForMode(FrameTypeMode ^ 1))) {
    return kReplyRejected;
  }
  if (f.source() != ps.targetMac) return kReplyRejected;
  // A frame cut short of its announced data would hand stale bytes of rxFrame on as identity.
  if (f.command() == CMD_IDENTIFY && ps.state == PS_IDENTIFY && f.Complete() && f.seq() == 0 &&
      f.offset() == 0 && f.segment() == 0 && f.dataLength() == kIdentitySize) {
    if (ps.identityOut) std::copy_n(f.data(), kIdentitySize, ps.identityOut->bytes.begin());
    if (otherType) FrameTypeMode ^= 1;
    ps.state = PS_DONE;
    ps.result = kResultOk;
  }
  return kReplyHandled;
}

}  // namespace qv
