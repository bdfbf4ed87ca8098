// The frame layout of the upgrade protocol: a 24-byte header and up to 512 data bytes.
//
// All 16-bit fields after the type field are little-endian; the type field is two bytes
// 00 00 or 88 88. FrameView reads a received frame's fields without copying; builders write
// through Put16. Nothing here keeps state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/mac_address.h"
#include "platform/packet_driver.h"

namespace qv {

constexpr size_t kOffDest = 0;
constexpr size_t kOffSource = 6;
constexpr size_t kOffType = 12;
constexpr size_t kOffCommand = 14;
constexpr size_t kOffSeq = 16;
constexpr size_t kOffOffset = 18;
constexpr size_t kOffSegment = 20;
constexpr size_t kOffLength = 22;
constexpr size_t kOffData = 24;

constexpr size_t kHeaderSize = 24;
constexpr size_t kShortFrameSize = 64;
constexpr size_t kMaxBlock = 512;
constexpr size_t kFrameBufferSize = kFrameCapacity;  // what one read stores
constexpr size_t kIdentitySize = 56;

enum Command : uint16_t {
  CMD_IDENTIFY = 0,
  CMD_START = 1,
  CMD_WRITE = 2,
  CMD_RESET = 3,
  CMD_VERIFY = 4,
};

// The type field a FrameTypeMode selects: 0 -> 0x0000, 1 -> 0x8888.
constexpr uint16_t TypeForMode(uint16_t mode) { return mode == 1 ? 0x8888 : 0x0000; }

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The type field's two bytes, written big-endian (00 00 or 88 88 for ours).
inline void PutType(uint8_t* frame, uint16_t type) {
  frame[kOffType] = static_cast<uint8_t>(type >> 8);
  frame[kOffType + 1] = static_cast<uint8_t>(type & 0xFF);
}

// Every header field of a frame. `length` is the field as sent, which a fault may make
// differ from the data that follows.
struct FrameFields {
  MacAddress dest{};
  MacAddress source{};
  uint16_t type = 0x0000;
  uint16_t command = 0;
  uint16_t seq = 0;
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint16_t length = 0;
};

// The one frame writer: the header of `f`, the `n` bytes at `data`, then zeros up to
// `minLength`. `out` must have room for the returned length, max(kHeaderSize + n, minLength).
inline size_t WriteFrame(uint8_t* out, const FrameFields& f, const uint8_t* data, size_t n,
                         size_t minLength) {
  const size_t total = std::max(kHeaderSize + n, minLength);
  std::copy(f.dest.begin(), f.dest.end(), out + kOffDest);
  std::copy(f.source.begin(), f.source.end(), out + kOffSource);
  PutType(out, f.type);
  Put16(out + kOffCommand, f.command);
  Put16(out + kOffSeq, f.seq);
  Put16(out + kOffOffset, f.offset);
  Put16(out + kOffSegment, f.segment);
  Put16(out + kOffLength, f.length);
  if (n > 0) std::copy_n(data, n, out + kOffData);
  std::fill(out + kHeaderSize + n, out + total, uint8_t{0});
  return total;
}

// WriteFrame into a vector of exactly the frame's length.
inline std::vector<uint8_t> BuildFrame(const FrameFields& f, const uint8_t* data, size_t n,
                                       size_t minLength) {
  std::vector<uint8_t> out(std::max(kHeaderSize + n, minLength));
  WriteFrame(out.data(), f, data, n, minLength);
  return out;
}

// A received frame and its length. Accessors require length() >= kHeaderSize except
// Complete(), which may be asked of any frame.
class FrameView {
 public:
  FrameView(const uint8_t* bytes, size_t length) : p_(bytes), n_(length) {}

  size_t length() const { return n_; }
  const uint8_t* bytes() const { return p_; }
  bool HasHeader() const { return n_ >= kHeaderSize; }
  // True when the frame holds its header and all the data its length field announces:
  // a shorter frame is foreign and must be dropped.
  bool Complete() const { return HasHeader() && n_ >= kHeaderSize + dataLength(); }

  MacAddress dest() const { return Mac(kOffDest); }
  MacAddress source() const { return Mac(kOffSource); }
  // The type field as the two bytes read big-endian (0x0000 or 0x8888 for ours).
  uint16_t type() const { return static_cast<uint16_t>((p_[kOffType] << 8) | p_[kOffType + 1]); }
  uint16_t command() const { return Get16(p_ + kOffCommand); }
  uint16_t seq() const { return Get16(p_ + kOffSeq); }
  uint16_t offset() const { return Get16(p_ + kOffOffset); }
  uint16_t segment() const { return Get16(p_ + kOffSegment); }
  uint16_t dataLength() const { return Get16(p_ + kOffLength); }
  const uint8_t* data() const { return p_ + kOffData; }
  // True when the frame is long enough to carry the status word at offset 24.
  bool HasStatus() const { return n_ >= kOffData + 2; }
  // The status word at offset 24. Requires HasStatus().
  uint16_t status() const { return Get16(p_ + kOffData); }

 private:
  MacAddress Mac(size_t off) const {
    MacAddress m;
    std::memcpy(m.data(), p_ + off, 6);
    return m;
  }
  const uint8_t* p_;
  size_t n_;
};

}  // namespace qv
