// Case folding of ASCII letters only, whatever the locale.
//
// Names on the wire, in the registry, in image records and in folders compare with only
// 'A' to 'Z' folded: every other byte, those above 0x7F included, is kept as it is, so the
// result never depends on the user's locale (std::tolower does). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// `c` with 'A' to 'Z' turned into 'a' to 'z'; any other byte unchanged.
constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with every byte passed through AsciiLower.
inline std::string AsciiLowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// True when `a` and `b` have the same length and their bytes are equal after AsciiLower.
constexpr bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace qv
