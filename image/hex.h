// Bytes as hexadecimal text, as the image information lines and device views show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// Two upper-case hex digits per byte ("%02X"), in order; "" when n is 0.
std::string FormatHexBytes(const uint8_t* bytes, size_t n);

}  // namespace qv
