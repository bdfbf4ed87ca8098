// Discovery: three broadcasts of the identity query, each followed by a listening window of
// just over two units, collecting every address that answers.

#include <algorithm>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"

namespace qv {
namespace {

constexpr int kBroadcasts = 3;
constexpr uint16_t kListenUnits = 2;

// An answer to the broadcast identity query, from any source.
bool IsDiscoveryReply(const FrameView& f, uint16_t mode) {
  return f.Complete() && f.type() == TypeForMode(mode) && f.command() == CMD_IDENTIFY &&
         f.seq() == 0 && f.offset() == 0 && f.segment() == 0 && f.dataLength() == kIdentitySize;
}

}  // namespace

int ProtocolEngine::DiscoverDevices(FoundDeviceList& list) {
  list.clear();
  int broadcastsLeft = kBroadcasts;
  uint32_t t = clock_.TickCount();
  if (SendDiscover() != kSenderOk) return kDiscoverBroadcastFailed;
  for (;;) {
    if (TimeoutElapsed(t, kListenUnits)) {
      if (--broadcastsLeft == 0) return kDiscoverOk;
      t = clock_.TickCount();
      if (SendDiscover() != kSenderOk) return kDiscoverBroadcastFailed;
    }
    if (ReceiveFrame() == 0) continue;
    FrameView f(rxFrame.data(), rxFrameLength);
    if (IsDiscoveryReply(f, FrameTypeMode)) AddFoundDevice(list, f.bytes() + kOffSource);
  }
}

void ProtocolEngine::AddFoundDevice(FoundDeviceList& list, const uint8_t* mac) {
  if (IsFoundDevice(list, mac)) return;
  FoundDevice node;
  std::copy_n(mac, node.mac.size(), node.mac.begin());
  list.push_back(node);
}

int ProtocolEngine::IsFoundDevice(const FoundDeviceList& list, const uint8_t* mac) {
  for (const FoundDevice& d : list) {
    if (std::equal(d.mac.begin(), d.mac.end(), mac)) return 1;
  }
  return 0;
}

}  // namespace qv
