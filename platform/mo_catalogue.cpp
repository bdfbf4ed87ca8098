/*
 * Reads a compiled message file into a map and answers look-ups from it. Load gathers the file's
 * bytes for Parse, which learns the byte order from the magic number, copies each pair of strings
 * and takes the plural rule from the header entry. Find and FindPlural return pointers into the
 * map's own strings, which hold only as long as the catalogue does.
 */
#include "platform/mo_catalogue.h"

#include <cstdint>
#include <vector>

#include "platform/low_file.h"

namespace qv {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kMagicSwapped = 0xde120495;

// Puts the word together byte by byte, so neither the host's byte order nor alignment matters. The
// caller makes sure that four bytes are there.
uint32_t Word(std::string_view bytes, size_t at, bool bigEndian) {
  const auto b = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i]));
  };
  return bigEndian ? (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3)
                   : b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// The string of the table entry `entry` (length, offset), or nullopt when out of bounds.
std::optional<std::string_view> Entry(std::string_view bytes, size_t entry, bool bigEndian) {
  if (entry + 8 > bytes.size()) return std::nullopt;
  const uint32_t length = Word(bytes, entry, bigEndian);
  const uint32_t offset = Word(bytes, entry + 4, bigEndian);
  // The offset is checked first, so the subtraction cannot wrap; adding offset and length could
  // overflow where size_t has 32 bits.
  if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
  return bytes.substr(offset, length);
}

// The header's "plural=" expression with its spaces taken out.
std::string PluralExpression(const std::string& header) {
  // "nplurals=" does not match, as an "s" follows "plural" there. "nplurals=2; plural=(n != 1);"
  // gives "(n!=1)".
  const size_t at = header.find("plural=");
  if (at == std::string::npos) return "";
  std::string expr;
  for (size_t i = at + 7; i < header.size() && header[i] != ';' && header[i] != '\n'; ++i) {
    if (header[i] != ' ') expr += header[i];
  }
  return expr;
}

}  // namespace

std::optional<MoCatalogue> MoCatalogue::Parse(std::string_view bytes) {
  // Covers the five words up to offset 20, the last of which is read at 16.
  if (bytes.size() < 20) return std::nullopt;
  const uint32_t magic = Word(bytes, 0, false);
  if (magic != kMagic && magic != kMagicSwapped) return std::nullopt;
  const bool big = magic == kMagicSwapped;
  const uint32_t count = Word(bytes, 8, big);
  const uint32_t originals = Word(bytes, 12, big);
  const uint32_t translations = Word(bytes, 16, big);
  MoCatalogue catalogue;
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> id = Entry(bytes, originals + 8ULL * i, big);
    const std::optional<std::string_view> str = Entry(bytes, translations + 8ULL * i, big);
    if (!id || !str) return std::nullopt;
    // Copied by length, so the zero bytes inside plural entries survive. Of two equal ids the
    // first one stays.
    catalogue.texts_.emplace(std::string(*id), std::string(*str));
  }
  if (const auto header = catalogue.texts_.find(""); header != catalogue.texts_.end()) {
    const std::string expr = PluralExpression(header->second);
    // Only these spellings are recognised; any other expression leaves the rule at kNotOne.
    if (expr == "(n>1)" || expr == "n>1") catalogue.rule_ = PluralRule::kAboveOne;
    if (expr == "0") catalogue.rule_ = PluralRule::kOnlyOne;
  }
  return catalogue;
}

std::optional<MoCatalogue> MoCatalogue::Load(const std::string& path) {
  const int h = LowOpen(path, kLowReadOnly);
  if (h < 0) return std::nullopt;
  std::string bytes;
  std::vector<char> piece(64 * 1024);
  int n;
  while ((n = LowRead(h, piece.data(), static_cast<unsigned>(piece.size()))) > 0) {
    bytes.append(piece.data(), static_cast<size_t>(n));
  }
  LowClose(h);
  // `n` still holds the last read's result: 0 at the end of the file, -1 on an error, when the
  // partial bytes are dropped.
  if (n < 0) return std::nullopt;
  return Parse(bytes);
}

const char* MoCatalogue::Find(const char* msgid) const {
  // The empty id belongs to the header, which is not a translation to show.
  if (msgid == nullptr || *msgid == '\0') return nullptr;
  const auto it = texts_.find(msgid);
  return it == texts_.end() || it->second.empty() ? nullptr : it->second.c_str();
}

const char* MoCatalogue::FindPlural(const char* one, const char* many, unsigned long n) const {
  if (one == nullptr || many == nullptr) return nullptr;
  // The file keys a plural entry by both texts with a zero byte between them, so Find with `one`
  // alone does not reach it.
  std::string key = one;
  key += '\0';
  key += many;
  const auto it = texts_.find(key);
  if (it == texts_.end()) return nullptr;
  size_t form = 0;
  switch (rule_) {
    case PluralRule::kNotOne:
      // The comparison gives form 0 or 1. For n = 0 this rule takes form 1, while kAboveOne takes
      // form 0.
      form = n != 1;
      break;
    case PluralRule::kAboveOne:
      form = n > 1;
      break;
    case PluralRule::kOnlyOne:
      form = 0;
      break;
  }
  // The forms follow each other, each ended by a zero byte.
  const std::string& forms = it->second;
  // With "a\0bc" and form 1, the zero is found at 1, start becomes 2 and the result is "bc".
  size_t start = 0;
  for (size_t k = 0; k < form; ++k) {
    const size_t end = forms.find('\0', start);
    if (end == std::string::npos) return nullptr;
    start = end + 1;
  }
  // A missing or empty form counts as no translation.
  if (start >= forms.size() || forms[start] == '\0') return nullptr;
  return forms.c_str() + start;
}

}  // namespace qv
