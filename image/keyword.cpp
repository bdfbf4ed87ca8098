/*
 * Loads and stores the seven-byte key word of a folder. Both directions look up the file's actual
 * name first, so a file spelled in another case is reused instead of getting a twin. Loading
 * answers with a usable word whatever happens, and storing updates the caller's word before it
 * touches the disk.
 */
#include "image/keyword.h"

#include "platform/directory.h"
#include "platform/low_file.h"
#include "platform/replace_file.h"

namespace qv {
std::string KeywordText(const Keyword& word) {
  std::string text;
  for (uint8_t b : word) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

std::optional<std::string> FindKeywordFile(const std::string& dir) {
  return FindNameIgnoringCase(dir.empty() ? "." : dir, kKeywordFileName);
}

Keyword LoadKeyword(const std::string& dir) {
  std::optional<std::string> name = FindKeywordFile(dir);
  if (!name) return kDefaultKeyword;
  int h = LowOpen(JoinPath(dir, *name), kLowReadOnly);
  if (h < 0) return kDefaultKeyword;
  Keyword word{};
  size_t got = 0;
  // A read may deliver fewer bytes than asked for, so reading goes on until seven are there or the
  // file ends. A two-byte file leaves the other five bytes at their initial zero.
  while (got < kKeywordSize) {
    int n = LowRead(h, word.data() + got, static_cast<unsigned>(kKeywordSize - got));
    if (n < 0) {
      // Unreadable (a directory of that name, say) counts as not opened.
      LowClose(h);
      return kDefaultKeyword;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  LowClose(h);
  // Kept as a zero-terminated text: everything from the first zero byte on is zero.
  bool ended = false;
  for (uint8_t& b : word) {
    if (b == 0) ended = true;
    if (ended) b = 0;
  }
  return word;
}

KeywordStore StoreKeyword(const std::string& dir, std::string_view text, Keyword& inForce) {
  if (text.size() != kKeywordSize) return KeywordStore::kBadLength;
  Keyword word{};
  for (size_t i = 0; i < kKeywordSize; ++i) word[i] = static_cast<uint8_t>(text[i]);
  inForce = word;

  std::string name = FindKeywordFile(dir).value_or(kKeywordFileNewName);
  std::string error;
  return ReplaceWholeFile(JoinPath(dir, name), text, FileAccess::kShared, error)
             ? KeywordStore::kStored
             : KeywordStore::kWriteFailed;
}

}  // namespace qv
