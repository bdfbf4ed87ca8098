// The six command senders: each builds its frame in txFrame and hands it to the packet port.

#include <algorithm>
#include <array>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"

namespace qv {

int ProtocolEngine::Transmit(size_t length) {
  const bool open = port_.AdapterHandle() != -1;
  const int rc = port_.SendFrame(protocolState.txFrame.data(), static_cast<uint32_t>(length));
  // The pace follows every frame handed to the driver, failed ones included: a failed send
  // may still have reached the wire, and the devices drop frames that follow too closely.
  if (open && rc != kSendEventFailed && rc != kSendEventResetFailed) {
    lastSendUs_ = clock_.MicroCount();
    paceRunning_ = paceMs_ > 0;
  }
  if (rc == kSendOk) ++framesSent_;
  return rc;
}

int ProtocolEngine::BuildAndSend(const MacAddress& dest, uint16_t command, uint16_t seq,
                                 uint16_t offset, uint16_t segment, const uint8_t* data, int n) {
  FrameFields f;
  f.dest = dest;
  if (port_.GetOwnMac(f.source.data()) != kOwnMacOk) return kSenderNoOwnMac;
  f.type = TypeForMode(FrameTypeMode);
  f.command = command;
  f.seq = seq;
  f.offset = offset;
  f.segment = segment;
  f.length = static_cast<uint16_t>(n);
  // Commands without data go out as the shortest Ethernet frame; blocks as they are.
  const size_t length = WriteFrame(protocolState.txFrame.data(), f, data, static_cast<size_t>(n),
                                   data ? 0 : kShortFrameSize);
  const int rc = Transmit(length);
  // A frame the link refused, or the system dropped, is a frame lost on the wire: the reply
  // timer sends it again.
  if (rc == kSendOk || rc == kSendDropped || (rc == kSendLinkFault && dest != kBroadcastMac)) {
    return kSenderOk;
  }
  return kSenderSendFailed;
}

int ProtocolEngine::SendBlock(uint16_t command, const uint8_t* data, int n) {
  // A block outside 1..512 bytes is no frame of the protocol: it is refused as a failed send
  // rather than put on the wire.
  if (!data || n < 1 || n > static_cast<int>(kMaxBlock)) return kSenderSendFailed;
  // Copied first: a caller may resend the block straight out of txFrame, which is rewritten.
  std::array<uint8_t, kMaxBlock> block;
  std::copy_n(data, n, block.begin());
  const ProtocolState& ps = protocolState;
  return BuildAndSend(ps.targetMac, command, ps.seq, ps.devOffset, ps.devSegment, block.data(), n);
}

int ProtocolEngine::SendDiscover() {
  return BuildAndSend(kBroadcastMac, CMD_IDENTIFY, 0, 0, 0, nullptr, 0);
}

int ProtocolEngine::SendIdentify() {
  return BuildAndSend(protocolState.targetMac, CMD_IDENTIFY, 0, 0, 0, nullptr, 0);
}

int ProtocolEngine::SendStart() {
  return BuildAndSend(protocolState.targetMac, CMD_START, protocolState.seq, 0, 0, nullptr, 0);
}

int ProtocolEngine::SendWriteBlock(const uint8_t* data, int n) {
  return SendBlock(CMD_WRITE, data, n);
}

int ProtocolEngine::SendVerifyBlock(const uint8_t* data, int n) {
  return SendBlock(CMD_VERIFY, data, n);
}

int ProtocolEngine::SendReset() {
  return BuildAndSend(protocolState.targetMac, CMD_RESET, 0, 0, 0, nullptr, 0);
}

}  // namespace qv
