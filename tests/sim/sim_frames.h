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
  std::vector<uint8_t> f(r.data.empty() ? kShortFrameSize : kHeaderSize + r.data.size(), 0);
  std::copy(r.dest.begin(), r.dest.end(), f.begin() + kOffDest);
  std::copy(kToolMac.begin(), kToolMac.end(), f.begin() + kOffSource);
  f[kOffType] = static_cast<uint8_t>(r.type >> 8);
  f[kOffType + 1] = static_cast<uint8_t>(r.type & 0xFF);
  Put16(&f[kOffCommand], r.command);
  Put16(&f[kOffSeq], r.seq);
  Put16(&f[kOffOffset], r.offset);
  Put16(&f[kOffSegment], r.segment);
  Put16(&f[kOffLength], static_cast<uint16_t>(r.data.size()));
  std::copy(r.data.begin(), r.data.end(), f.begin() + kOffData);
  return f;
}

inline FrameView View(const std::vector<uint8_t>& f) { return FrameView(f.data(), f.size()); }

}  // namespace qv::test
