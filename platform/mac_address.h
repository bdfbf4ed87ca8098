// A 6-byte MAC address in wire order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

using MacAddress = std::array<uint8_t, 6>;

constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int HexDigitValue(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}

// "02:12:34:56:78:9a" form, lower case, for logs and JSON.
std::string FormatMac(const MacAddress& mac);
// Parses "aa:bb:cc:dd:ee:ff" or "aa-bb-..." (either case). False on anything else.
bool ParseMac(const std::string& text, MacAddress& out);

}  // namespace qv
