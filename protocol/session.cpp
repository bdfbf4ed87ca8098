// The session's reply timer, the re-send of the current state's frame, the time-out step and
// the preparation of an upgrade session.

#include <algorithm>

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

// Re-sends the block at filePos with `send`. A failed read ends the session instead.
template <typename Send>
int ResendBlock(ProtocolState& ps, int failCode, Send send) {
  int n = ReadBlockAtFilePos(ps);
  if (n < 0) {
    FailImageRead(ps);
    return 0;
  }
  return send(n) == kSenderOk ? 0 : failCode;
}

}  // namespace

int ProtocolEngine::TimeoutElapsed(uint32_t start, uint16_t units) {
  const uint32_t now = Clock::Current().TickCount();
  const uint32_t elapsed = now >= start ? now - start : kTickWrap - start + now;
  return static_cast<uint32_t>(units) * kTimeoutUnitMs < elapsed ? 1 : 0;
}

int ProtocolEngine::SendForState(ProtocolState& ps) {
  switch (ps.state) {
    case PS_IDENTIFY:
      return SendIdentify(ps) == kSenderOk ? 0 : kResendIdentifyFailed;
    case PS_START:
      return SendStart(ps) == kSenderOk ? 0 : kResendStartFailed;
    case PS_WRITE:
      return ResendBlock(ps, kResendWriteFailed,
                         [&](int n) { return SendWriteBlock(ps, blockBuf.data(), n); });
    case PS_VERIFY:
      return ResendBlock(ps, kResendVerifyFailed,
                         [&](int n) { return SendVerifyBlock(ps, blockBuf.data(), n); });
    case PS_RESET:
      return SendReset(ps) == kSenderOk ? 0 : kResendResetFailed;
    default:
      return 0;
  }
}

int ProtocolEngine::CheckTimeout() {
  ProtocolState& ps = g_protocolState;
  if (ps.state < PS_IDENTIFY || ps.state > PS_RESET) return kTimeoutOk;
  if (!TimeoutElapsed(ps.timerStart, ps.timeoutSecs)) return kTimeoutOk;
  if (--ps.retriesLeft == 0) {
    if (ps.state == PS_VERIFY) {
      // A device that will not confirm what it holds is still reset, so it restarts on
      // whatever it has; the reset's own acknowledgement decides the outcome.
      ps.state = PS_RESET;
      ArmTimer(ps, 1);
      return SendReset(ps) == kSenderOk ? kTimeoutOk : kTimeoutResetSendFailed;
    }
    ps.state = PS_FAILED;
    ps.result = kResultNoAnswer;
    return kTimeoutOk;
  }
  if (SendForState(ps) != 0) return kTimeoutResendFailed;
  ps.timerStart = Clock::Current().TickCount();
  return kTimeoutOk;
}

int ProtocolEngine::StartUpgrade(const uint8_t* mac, const char* path) {
  if (path == nullptr) return kStartNoPath;
  if (LocateImageHeader(path, imageIdentity) != kHeaderFound) return kStartNoHeader;
  ProtocolState& ps = g_protocolState;
  std::copy_n(mac, ps.targetMac.size(), ps.targetMac.begin());
  ps.seq = static_cast<uint16_t>(Clock::Current().TickCount() & 0xFFFF);
  ps.devOffset = 0;
  ps.devSegment = imageIdentity.U16(kCodeSegment);
  ps.result = kResultOk;
  ps.filePos = 0;
  ArmTimer(ps, 1);
  ps.state = PS_START;
  // Read only: the transfer never writes the image, and a read-only image must upgrade.
  ps.imageFile = LowOpen(path, kLowReadOnly);
  if (ps.imageFile < 0) return kStartOpenFailed;
  const int64_t size = LowSeek(ps.imageFile, 0, 2);
  if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
    LowClose(ps.imageFile);
    ps.imageFile = -1;
    return kStartOpenFailed;
  }
  ps.fileSize = static_cast<uint32_t>(size);
  return kStartOk;
}

}  // namespace qv
