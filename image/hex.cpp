/*
 * Writes each byte high half first through a digit table, so 0x3A becomes 3A.
 */
#include "image/hex.h"

namespace qv {

std::string FormatHexBytes(const uint8_t* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace qv
