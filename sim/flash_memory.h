// The emulated device's flash: a byte store addressed linearly (segment * 16 + offset).
//
// It grows on demand up to the highest address a segment:offset pair with a full block can
// reach, reads as erased (0xFF) where nothing was written, and keeps the extent that writes
// have touched since the last erase. Owned by one EmulatedDevice; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class FlashMemory {
 public:
  static constexpr uint8_t kErased = 0xFF;
  // One past the highest byte a block can touch: 0xFFFF:0xFFFF plus 512 bytes.
  static constexpr uint32_t kLimit = 0xFFFF * 16 + 0xFFFF + 512;

  // Linear address of a segment:offset pair.
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16 + offset;
  }

  // Stores `n` bytes at `address`. False (nothing stored) when they would pass kLimit.
  bool Write(uint32_t address, const uint8_t* data, size_t n);
  // True when the `n` bytes at `address` equal `data` (unwritten bytes count as erased).
  bool Matches(uint32_t address, const uint8_t* data, size_t n) const;
  // `n` bytes from `address`, erased where never written or beyond kLimit.
  std::vector<uint8_t> Read(uint32_t address, size_t n) const;
  // Forgets everything: all bytes erased, no written extent.
  void Erase();

  // The written extent [Low(), High()); both 0 when nothing was written.
  bool Empty() const { return high_ == 0; }
  uint32_t Low() const { return low_; }
  uint32_t High() const { return high_; }
  // The stored bytes from address 0; at least High() of them.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  // Writes `n` bytes from `address` (as Read gives them) to the file at `path` through
  // ReplaceWholeFile. False with a reason in `error` when the file cannot be written.
  bool SaveRange(const std::string& path, uint32_t address, size_t n, std::string& error) const;
  // The same for the written extent (an empty file when nothing was written).
  bool SaveWritten(const std::string& path, std::string& error) const {
    return SaveRange(path, low_, high_ - low_, error);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t low_ = 0;
  uint32_t high_ = 0;
};

}  // namespace qv
