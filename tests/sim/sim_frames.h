// Frame builders for the emulator tests: requests as the tool sends them, and field reads.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mac_address.h"
#include "protocol/frame.h"

namespace qv::test {

constexpr MacAddress kToolMac = {0x02, 0x00, 0x00, 0x51, 0x56, 0x01};
constexpr MacAddress kDevMac = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x01};

struct Req {
  uint16_t command = CMD_IDENTIFY;
  uint16_t seq = 0;
  uint16_t offset = 0;
  uint16_t segment = 0;
  std::vector<uint8_t> data{};
  MacAddress dest = kDevMac;
  uint16_t type = 0x0000;
};

// The frame the tool would send: 64 bytes, or 24 + data for a block.
inline std::vector<uint8_t> Build(const Req& r) {
  FrameFields f;
  f.dest = r.dest;
  f.source = kToolMac;
  f.type = r.type;
  f.command = r.command;
  f.seq = r.seq;
  f.offset = r.offset;
  f.segment = r.segment;
  f.length = static_cast<uint16_t>(r.data.size());
  return BuildFrame(f, r.data.data(), r.data.size(), r.data.empty() ? kShortFrameSize : 0);
}

inline FrameView View(const std::vector<uint8_t>& f) { return FrameView(f.data(), f.size()); }

}  // namespace qv::test
