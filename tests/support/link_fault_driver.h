// A packet driver whose link fails on the test's command: wraps another driver (the virtual
// wire) and, while `refuse` says so for a frame, refuses to send it with kPacketSendLinkFault
// as an interface that is down does, putting nothing on the wire. Everything else is
// forwarded. Test thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/packet_driver.h"

namespace qv {

class LinkFaultDriver final : public PacketDriverWrapper {
 public:
  explicit LinkFaultDriver(PacketDriver& target) : PacketDriverWrapper(target) {}

  // Asked of every frame sent; true refuses it. Unset: every frame goes through.
  std::function<bool(const uint8_t* frame, uint32_t length)> refuse;
  // Frames refused, in order.
  const std::vector<std::vector<uint8_t>>& Refused() const { return refused_; }

  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    if (refuse && frame && refuse(frame, length)) {
      refused_.emplace_back(frame, frame + length);
      refusing_ = true;
      return kPacketSendLinkFault;
    }
    refusing_ = false;
    return PacketDriverWrapper::PacketSend(handle, frame, length, sent);
  }
  std::string LastError() const override {
    return refusing_ ? "vwire0: send: Network is down" : PacketDriverWrapper::LastError();
  }

 private:
  std::vector<std::vector<uint8_t>> refused_;
  bool refusing_ = false;
};

}  // namespace qv
