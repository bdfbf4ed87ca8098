// The six command senders: each builds its frame in txFrame and hands it to the packet port.

#include <algorithm>
#include <array>

#include "net/packet_port.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"

namespace qv {
namespace {

// The fields a command fills after the type; everything else stays zero.
struct CommandFields {
  uint16_t command = 0;
  uint16_t seq = 0;
  uint16_t offset = 0;
  uint16_t segment = 0;
  const uint8_t* data = nullptr;  // block commands only
  int length = 0;
};

int BuildAndSend(std::array<uint8_t, kFrameBufferSize>& tx, const MacAddress& dest,
                 const CommandFields& f) {
  // No frame of ours is longer than a header and the largest block, and nothing else writes
  // the buffer: clearing that much leaves the same frame as clearing all of it, for a
  // twenty-eighth of the work on every frame sent.
  static_assert(kHeaderSize + kMaxBlock >= kShortFrameSize &&
                kHeaderSize + kMaxBlock <= kFrameBufferSize);
  std::fill_n(tx.begin(), kHeaderSize + kMaxBlock, uint8_t{0});
  const uint16_t type = TypeForMode(FrameTypeMode);
  tx[kOffType] = static_cast<uint8_t>(type >> 8);
  tx[kOffType + 1] = static_cast<uint8_t>(type & 0xFF);
  std::copy(dest.begin(), dest.end(), tx.begin() + kOffDest);
  if (GetOwnMac(tx.data() + kOffSource) != kOwnMacOk) return kSenderNoOwnMac;
  Put16(tx.data() + kOffCommand, f.command);
  Put16(tx.data() + kOffSeq, f.seq);
  Put16(tx.data() + kOffOffset, f.offset);
  Put16(tx.data() + kOffSegment, f.segment);
  size_t frameLength = kShortFrameSize;
  if (f.data) {
    Put16(tx.data() + kOffLength, static_cast<uint16_t>(f.length));
    std::copy_n(f.data, f.length, tx.begin() + kOffData);
    frameLength = kHeaderSize + static_cast<size_t>(f.length);
  }
  if (SendFrame(tx.data(), static_cast<uint32_t>(frameLength)) != kSendOk) return kSenderSendFailed;
  return kSenderOk;
}

int SendBlock(ProtocolState& ps, uint16_t command, const uint8_t* data, int n) {
  // A block outside 1..512 bytes is no frame of the protocol: it is refused as a failed send
  // rather than put on the wire.
  if (!data || n < 1 || n > static_cast<int>(kMaxBlock)) return kSenderSendFailed;
  // Copied first: a caller may resend the block straight out of txFrame, which is cleared.
  std::array<uint8_t, kMaxBlock> block;
  std::copy_n(data, n, block.begin());
  CommandFields f;
  f.command = command;
  f.seq = ps.seq;
  f.offset = ps.devOffset;
  f.segment = ps.devSegment;
  f.data = block.data();
  f.length = n;
  return BuildAndSend(ps.txFrame, ps.targetMac, f);
}

CommandFields Bare(uint16_t command) {
  CommandFields f;
  f.command = command;
  return f;
}

}  // namespace

int ProtocolEngine::SendDiscover() {
  return BuildAndSend(g_protocolState.txFrame, kBroadcastMac, Bare(CMD_IDENTIFY));
}

int ProtocolEngine::SendIdentify(ProtocolState& ps) {
  return BuildAndSend(ps.txFrame, ps.targetMac, Bare(CMD_IDENTIFY));
}

int ProtocolEngine::SendStart(ProtocolState& ps) {
  CommandFields f = Bare(CMD_START);
  f.seq = ps.seq;
  return BuildAndSend(ps.txFrame, ps.targetMac, f);
}

int ProtocolEngine::SendWriteBlock(ProtocolState& ps, const uint8_t* data, int n) {
  return SendBlock(ps, CMD_WRITE, data, n);
}

int ProtocolEngine::SendVerifyBlock(ProtocolState& ps, const uint8_t* data, int n) {
  return SendBlock(ps, CMD_VERIFY, data, n);
}

int ProtocolEngine::SendReset(ProtocolState& ps) {
  return BuildAndSend(ps.txFrame, ps.targetMac, Bare(CMD_RESET));
}

}  // namespace qv
