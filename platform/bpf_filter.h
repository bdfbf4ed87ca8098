// The packet-filter bits of the driver as a classic BPF program, for the kernel's packet
// socket: the rule of pcap_filter.h (which Windows' library compiles from its text) written
// out by hand, so that no filter compiler is loaded for it.
//
// Pure functions, no state; tests run the programs beside libpcap's compiled expressions.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mac_address.h"

namespace qv {

// One instruction, laid out as the kernel's struct sock_filter (and libpcap's bpf_insn).
struct BpfInstruction {
  uint16_t code;
  uint8_t jt;
  uint8_t jf;
  uint32_t k;
};

// The program that passes what PacketFilterExpression(bits, own) passes, each frame cut to
// at most `snapLength` bytes. A program that passes nothing when none of the three bits is
// set.
std::vector<BpfInstruction> PacketFilterProgram(uint32_t bits, const MacAddress& own,
                                                uint32_t snapLength);

}  // namespace qv
