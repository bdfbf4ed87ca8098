#include "platform/pcap_filter.h"

#include "platform/packet_driver.h"

namespace qv {

std::optional<std::string> PacketFilterExpression(uint32_t bits, const MacAddress& own) {
  if (bits & kPacketTypePromiscuous) return std::string();
  std::string expr;
  if (bits & kPacketTypeDirected) expr = "ether dst " + FormatMac(own);
  if (bits & kPacketTypeBroadcast) {
    if (!expr.empty()) expr += " or ";
    expr += "ether broadcast";
  }
  if (expr.empty()) return std::nullopt;
  // Only the protocol's two type fields: on a busy LAN every other broadcast would wake
  // the reader and take a read slot from the devices' replies.
  return "(ether[12:2] = 0x0000 or ether[12:2] = 0x8888) and (" + expr + ")";
}

}  // namespace qv
