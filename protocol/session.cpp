// The session's reply timer, the re-send of the current state's frame, the time-out step and
// the preparation of an upgrade session.

#include <algorithm>
#include <array>

#include "image/image_header.h"
#include "platform/clock.h"
#include "platform/low_file.h"
#include "protocol/image_blocks.h"
#include "protocol/protocol_engine.h"

namespace qv {
namespace {

// The time-out rule takes the tick count to wrap at this value, not at 2^32: a start that
// lies after now counts as elapsed at once, which at worst shortens one wait.
constexpr uint32_t kTickWrap = 86517200u;

// Re-sends the block at filePos with `send`. A failed read ends the session instead, and so
// does a read that finds nothing: a block was sent from there, so the image has shrunk.
template <typename Send>
int ResendBlock(ProtocolState& ps, std::array<uint8_t, kMaxBlock>& buf, int failCode, Send send) {
  int n = ReadBlockAtFilePos(ps, buf);
  if (n <= 0) {
    FailImageRead(ps);
    return 0;
  }
  return send(n) == kSenderOk ? 0 : failCode;
}

}  // namespace

int ProtocolEngine::TimeoutElapsed(uint32_t start, uint16_t units) {
  const uint32_t now = clock_.TickCount();
  const uint32_t elapsed = now >= start ? now - start : kTickWrap - start + now;
  return static_cast<uint32_t>(units) * kTimeoutUnitMs < elapsed ? 1 : 0;
}

int ProtocolEngine::SendForState() {
  ProtocolState& ps = protocolState;
  switch (ps.state) {
    case PS_IDENTIFY:
      if (identityAnyType_) FrameTypeMode ^= 1;
      return SendIdentify() == kSenderOk ? 0 : kResendIdentifyFailed;
    case PS_START:
      return SendStart() == kSenderOk ? 0 : kResendStartFailed;
    case PS_WRITE:
      return ResendBlock(ps, blockBuf, kResendWriteFailed,
                         [&](int n) { return SendWriteBlock(blockBuf.data(), n); });
    case PS_VERIFY:
      return ResendBlock(ps, blockBuf, kResendVerifyFailed,
                         [&](int n) { return SendVerifyBlock(blockBuf.data(), n); });
    case PS_RESET:
      return SendReset() == kSenderOk ? 0 : kResendResetFailed;
    default:
      return 0;
  }
}

int ProtocolEngine::CheckTimeout() {
  ProtocolState& ps = protocolState;
  if (ps.state < PS_IDENTIFY || ps.state > PS_RESET) return kTimeoutOk;
  // A re-sent frame's timer starts at the end of its pace (below), so it may lie ahead of
  // now; read by the wrap rule, it would have run out at once.
  if (static_cast<int32_t>(clock_.TickCount() - ps.timerStart) < 0) return kTimeoutOk;
  if (!TimeoutElapsed(ps.timerStart, ps.timeoutSecs)) return kTimeoutOk;
  if (--ps.retriesLeft == 0) {
    if (ps.state == PS_VERIFY) {
      // A device that will not confirm what it holds is still reset, so it restarts on
      // whatever it has; the reset's own acknowledgement decides the outcome.
      ps.state = PS_RESET;
      ArmTimer(ps, 1, clock_);
      return SendReset() == kSenderOk ? kTimeoutOk : kTimeoutResetSendFailed;
    }
    ps.state = PS_FAILED;
    ps.result = kResultNoAnswer;
    return kTimeoutOk;
  }
  if (onResend) onResend(ps.state, ps.retriesLeft);
  if (SendForState() != 0) return kTimeoutResendFailed;
  // The pause belongs to the send, as a blocking send would take it: the reply is awaited
  // from its end.
  ps.timerStart = PaceEndTick();
  return kTimeoutOk;
}

int ProtocolEngine::StartUpgrade(const uint8_t* mac, const char* path) {
  if (path == nullptr) return kStartNoPath;
  if (LocateImageHeader(path, keyword_, imageIdentity) != kHeaderFound) return kStartNoHeader;
  ProtocolState& ps = protocolState;
  CloseImage();  // a session prepared again must not leak the image it had open
  std::copy_n(mac, ps.targetMac.size(), ps.targetMac.begin());
  ps.seq = static_cast<uint16_t>(clock_.TickCount() & 0xFFFF);
  ps.devOffset = 0;
  ps.devSegment = imageIdentity.U16(kCodeSegment);
  ps.result = kResultOk;
  ps.filePos = 0;
  ArmTimer(ps, 1, clock_);
  ps.state = PS_START;
  // Read only: the transfer never writes the image, and a read-only image must upgrade.
  ps.imageFile = LowOpen(path, kLowReadOnly);
  if (ps.imageFile < 0) return kStartOpenFailed;
  const int64_t size = LowSeek(ps.imageFile, 0, 2);
  ps.fileOffset = size;
  if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
    LowClose(ps.imageFile);
    ps.imageFile = -1;
    return kStartOpenFailed;
  }
  if (static_cast<uint64_t>(size) > ReachableImageBytes(imageIdentity.U16(kCodeSegment))) {
    LowClose(ps.imageFile);
    ps.imageFile = -1;
    return kStartTooLong;
  }
  ps.fileSize = static_cast<uint32_t>(size);
  return kStartOk;
}

}  // namespace qv
