// A session's pace and its queue of received frames.

#include <algorithm>

#include "platform/clock.h"
#include "platform/low_file.h"
#include "protocol/protocol_engine.h"

namespace qv {

ProtocolEngine::ProtocolEngine(PacketPort& port, Clock& clock, const SessionSettings& settings)
    : FrameTypeMode(settings.typeMode),
      port_(port),
      clock_(clock),
      paceMs_(settings.paceMs),
      keyword_(settings.keyword) {}

ProtocolEngine::~ProtocolEngine() { CloseImage(); }

void ProtocolEngine::CloseImage() {
  if (protocolState.imageFile >= 0) LowClose(protocolState.imageFile);
  protocolState.imageFile = -1;
  protocolState.fileOffset = -1;
}

bool ProtocolEngine::Paced() const {
  return paceRunning_ && clock_.MicroCount() - lastSendUs_ < static_cast<uint64_t>(paceMs_) * 1000;
}

uint32_t ProtocolEngine::PaceEndTick() const {
  if (!Paced()) return clock_.TickCount();
  return static_cast<uint32_t>((lastSendUs_ + static_cast<uint64_t>(paceMs_) * 1000) / 1000);
}

uint32_t ProtocolEngine::MsUntilDue() const {
  if (paceRunning_) {
    const uint64_t since = clock_.MicroCount() - lastSendUs_;
    const uint64_t pace = static_cast<uint64_t>(paceMs_) * 1000;
    // Rounded up, so that a wait of whole milliseconds never ends the pace early.
    if (since < pace) return static_cast<uint32_t>((pace - since + 999) / 1000);
  }
  const uint32_t now = clock_.TickCount();
  const ProtocolState& ps = protocolState;
  if (ps.state < PS_IDENTIFY || ps.state > PS_RESET) return kNoDeadline;
  // The timer expires once more than its units have passed.
  const uint64_t span = static_cast<uint64_t>(ps.timeoutSecs) * kTimeoutUnitMs + 1;
  const uint32_t elapsed = now - ps.timerStart;
  return elapsed >= span ? 0 : static_cast<uint32_t>(span - elapsed);
}

void ProtocolEngine::Deliver(const uint8_t* frame, uint32_t length) {
  std::vector<uint8_t> buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  buffer.assign(frame, frame + length);
  inbox_.push_back(std::move(buffer));
}

uint32_t ProtocolEngine::TakeFrame() {
  if (inbox_.empty()) return 0;
  std::vector<uint8_t>& front = inbox_.front();
  rxFrameLength = static_cast<uint32_t>(std::min(front.size(), rxFrame.size()));
  std::copy_n(front.begin(), rxFrameLength, rxFrame.begin());
  spare_.push_back(std::move(front));
  inbox_.pop_front();
  return rxFrameLength;
}

void ProtocolEngine::WaitOutPace() {
  // Alone on the port, the session has nothing to do before its pace ends: the replies that
  // come meanwhile wait in their reads (or the capture) and are taken afterwards, oldest
  // first, as a wake-up for each would cost a system call per frame for nothing.
  // To the pace's end itself: whole milliseconds would make every frame late by the rounding.
  while (Paced()) clock_.SleepUntilMicros(PaceEndMicros());
}

uint32_t ProtocolEngine::ReceiveFrame() {
  WaitOutPace();
  bool taken = false;
  if (inbox_.empty()) {
    // The oldest frame goes straight to rxFrame; only those after it wait in the queue.
    port_.ReceiveFrames(kReceiveWaitMs, [this, &taken](const uint8_t* f, uint32_t n) {
      if (taken) return Deliver(f, n);
      taken = true;
      rxFrameLength = std::min(n, static_cast<uint32_t>(rxFrame.size()));
      std::copy_n(f, rxFrameLength, rxFrame.begin());
    });
  }
  if (betweenWaits) betweenWaits();
  if (taken) return rxFrameLength;
  rxFrameLength = 0;
  return TakeFrame();
}

}  // namespace qv
