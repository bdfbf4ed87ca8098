/*
 * Turns a MAC address into text and back, accepting only the full 17-character form.
 */
#include "platform/mac_address.h"

#include <cstdio>

namespace qv {

std::string FormatMac(const MacAddress& mac) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return buf;
}

bool ParseMac(const std::string& text, MacAddress& out) {
  if (text.size() != 17) return false;
  MacAddress m{};
  for (int i = 0; i < 6; ++i) {
    // Byte i has its digits at i*3 and i*3+1 and its separator before them: byte 2 uses 6, 7 and
    // 5.
    if (i > 0 && text[i * 3 - 1] != ':' && text[i * 3 - 1] != '-') return false;
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      int d = HexDigitValue(text[i * 3 + k]);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    m[i] = static_cast<uint8_t>(v);
  }
  // Stored only now, so a failed parse leaves `out` untouched.
  out = m;
  return true;
}

}  // namespace qv
