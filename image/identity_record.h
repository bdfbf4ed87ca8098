// The 56-byte identity record a device reports and an image file carries in its header.
//
// The record is kept as its 56 bytes exactly as stored; fields are read at their offsets.
// Two-byte fields are little-endian where they are used as numbers (U16) and shown as their
// bytes in stored order where they are shown as hex (Bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

constexpr size_t kIdentityRecordSize = 56;

// Field offsets and widths.
struct IdField {
  size_t offset;
  size_t width;
};
constexpr IdField kPidVersion{0, 2};
constexpr IdField kDownloadControl{2, 2};
constexpr IdField kBoardCode{4, 6};
constexpr IdField kReserved{10, 14};
constexpr IdField kIdText{24, 12};
constexpr IdField kHwVersion{36, 2};
constexpr IdField kProductId{38, 2};
constexpr IdField kProductMask{40, 2};
constexpr IdField kProtocolId{42, 2};
constexpr IdField kProtocolMask{44, 2};
constexpr IdField kFunctionId{46, 2};
constexpr IdField kFunctionMask{48, 2};
constexpr IdField kVersion{50, 2};
constexpr IdField kCodeSegment{52, 2};
constexpr IdField kCodeSize{54, 2};

// downloadControl flags (of the image's little-endian value).
constexpr uint16_t DC_MATCH_TEXT = 0x0100;
constexpr uint16_t DC_MATCH_PRODUCT = 0x0200;
constexpr uint16_t DC_MATCH_PROTOCOL = 0x0400;
constexpr uint16_t DC_MATCH_FUNCTION = 0x0800;

struct IdentityRecord {
  std::array<uint8_t, kIdentityRecordSize> bytes{};

  const uint8_t* Bytes(IdField f) const { return bytes.data() + f.offset; }
  uint8_t* Bytes(IdField f) { return bytes.data() + f.offset; }
  uint16_t U16(IdField f) const {
    return static_cast<uint16_t>(bytes[f.offset] | (bytes[f.offset + 1] << 8));
  }
  void SetU16(IdField f, uint16_t v) {
    bytes[f.offset] = static_cast<uint8_t>(v & 0xFF);
    bytes[f.offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  bool operator==(const IdentityRecord&) const = default;
};

}  // namespace qv
