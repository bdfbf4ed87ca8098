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
  return expr;
}

}  // namespace qv
