#include "platform/bpf_filter.h"

#include "platform/packet_driver.h"

namespace qv {
namespace {

// The classic BPF opcodes in use: loads of a halfword or a word at an absolute offset, an
// equality jump against a constant, a return of a constant.
constexpr uint16_t kLoadHalf = 0x28;
constexpr uint16_t kLoadWord = 0x20;
constexpr uint16_t kJumpIfEqual = 0x15;
constexpr uint16_t kReturn = 0x06;

}  // namespace

std::vector<BpfInstruction> PacketFilterProgram(uint32_t bits, const MacAddress& own,
                                                uint32_t snapLength) {
  if (bits & kPacketTypePromiscuous) return {{kReturn, 0, 0, snapLength}};
  std::vector<MacAddress> wanted;
  if (bits & kPacketTypeDirected) wanted.push_back(own);
  if (bits & kPacketTypeBroadcast) wanted.push_back(kBroadcastMac);
  if (wanted.empty()) return {{kReturn, 0, 0, 0}};

  // The type field first (0x0000 or 0x8888), then each wanted destination in four
  // instructions; after the last come "reject" and "accept". Jumps count the instructions
  // they skip.
  const auto n = static_cast<uint8_t>(wanted.size());
  std::vector<BpfInstruction> p = {
      {kLoadHalf, 0, 0, 12},
      {kJumpIfEqual, 1, 0, 0x0000},
      {kJumpIfEqual, 0, static_cast<uint8_t>(4 * n), 0x8888},
  };
  for (uint8_t i = 0; i < n; ++i) {
    const MacAddress& mac = wanted[i];
    const uint32_t low =
        (uint32_t{mac[2]} << 24) | (uint32_t{mac[3]} << 16) | (uint32_t{mac[4]} << 8) | mac[5];
    const uint32_t high = (uint32_t{mac[0]} << 8) | mac[1];
    // This block starts at 3 + 4i; "reject" is at 3 + 4n, "accept" at 4 + 4n.
    p.push_back({kLoadWord, 0, 0, 2});
    p.push_back({kJumpIfEqual, 0, 2, low});
    p.push_back({kLoadHalf, 0, 0, 0});
    p.push_back({kJumpIfEqual, static_cast<uint8_t>(4 * (n - i - 1) + 1), 0, high});
  }
  p.push_back({kReturn, 0, 0, 0});
  p.push_back({kReturn, 0, 0, snapLength});
  return p;
}

}  // namespace qv
