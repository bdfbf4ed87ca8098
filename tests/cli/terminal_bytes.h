// What a terminal would obey in a program's output, for the tests whose fixtures hold
// control characters: their texts are ASCII apart from those, so every byte above 0x7E is
// one that went out raw (a C1 control, its UTF-8 form or a broken sequence).
#pragma once

#include <cstdio>
#include <string>

namespace qv::test {

// Each byte of `text` other than printable ASCII, the tab and the line feed, as "@OFFSET:HH "
// items; empty when there is none.
inline std::string RawControlBytes(const std::string& text) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n') continue;
    char item[32];
    std::snprintf(item, sizeof item, "@%lu:%02x ", static_cast<unsigned long>(i), b);
    found += item;
  }
  return found;
}

}  // namespace qv::test
