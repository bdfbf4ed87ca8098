/*
 * Keeps the flash in a vector that grows but never shrinks, with the written extent tracked beside
 * it. Write updates both; Matches and SaveRange go through Read, which supplies erased bytes past
 * the vector's end, so neither needs a bounds check of its own.
 */
#include "sim/flash_memory.h"

#include <algorithm>
#include <string_view>

#include "platform/replace_file.h"

namespace qv {

bool FlashMemory::Write(uint32_t address, const uint8_t* data, size_t n) {
  // Subtracting from kLimit instead of adding to address keeps a huge n from wrapping the sum and
  // passing the check.
  if (address > kLimit || n > kLimit - address) return false;
  if (n == 0) return true;
  uint32_t end = address + static_cast<uint32_t>(n);
  // An end of 0x10200 grows the vector to 0x20000; near the top, kLimit caps the size.
  if (bytes_.size() < end) {
    // Grow in 64 KiB steps so a transfer of many blocks does not reallocate per block.
    size_t grown = std::min<size_t>(kLimit, (static_cast<size_t>(end) + 0xFFFF) & ~size_t{0xFFFF});
    bytes_.resize(grown, kErased);
  }
  std::copy(data, data + n, bytes_.begin() + address);
  // The n == 0 return above makes end at least 1, so a high_ of 0 can only mean an empty extent.
  if (Empty()) {
    low_ = address;
    high_ = end;
  } else {
    low_ = std::min(low_, address);
    high_ = std::max(high_, end);
  }
  return true;
}

std::vector<uint8_t> FlashMemory::Read(uint32_t address, size_t n) const {
  std::vector<uint8_t> out(n, kErased);
  for (size_t i = 0; i < n; ++i) {
    size_t a = static_cast<size_t>(address) + i;
    if (a >= bytes_.size()) break;
    out[i] = bytes_[a];
  }
  return out;
}

bool FlashMemory::Matches(uint32_t address, const uint8_t* data, size_t n) const {
  std::vector<uint8_t> held = Read(address, n);
  return std::equal(held.begin(), held.end(), data);
}

void FlashMemory::Erase() {
  std::fill(bytes_.begin(), bytes_.end(), kErased);
  low_ = high_ = 0;
}

bool FlashMemory::SaveRange(const std::string& path, uint32_t address, size_t n,
                            std::string& error) const {
  const std::vector<uint8_t> bytes = Read(address, n);
  return ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), n),
                          FileAccess::kShared, error);
}

}  // namespace qv
