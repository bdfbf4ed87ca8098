#include "platform/terminal_text.h"

#include <cstddef>
#include <cstdint>

namespace qv {
namespace {

void AppendEscape(std::string& out, uint8_t byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two or more bytes at `at`, or 0 when the byte
// there starts none. The ranges of the second byte keep out overlong forms, surrogates and
// code points above U+10FFFF.
size_t SequenceLength(std::string_view s, size_t at) {
  const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(at + i))) return 0;
  }
  return length;
}

std::string Escape(std::string_view text, bool keepLineFeeds) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      const bool control = b < 0x20 || b == 0x7F;
      if (control && !(keepLineFeeds && b == '\n')) {
        AppendEscape(out, b);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    const size_t n = SequenceLength(text, i);
    // U+0080 to U+009F: C2 80 to C2 9F.
    const bool c1 = n == 2 && b == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    if (n == 0) {
      AppendEscape(out, b);
      ++i;
    } else if (c1) {
      AppendEscape(out, b);
      AppendEscape(out, static_cast<uint8_t>(text[i + 1]));
      i += 2;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Escape(text, false); }

std::string TerminalLines(std::string_view text) { return Escape(text, true); }

}  // namespace qv
