// A compiled message catalogue (a .mo file as msgfmt writes it), read whole into memory, for
// the systems whose C library has no gettext. Filled once; after that any thread may look
// texts up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

class MoCatalogue {
 public:
  // The catalogue in `bytes` (either byte order); nullopt when they are not one.
  static std::optional<MoCatalogue> Parse(std::string_view bytes);
  // The catalogue in the file `path`; nullopt when it cannot be read or is not one.
  static std::optional<MoCatalogue> Load(const std::string& path);

  // The translation of `msgid`, or nullptr when it has none (an empty one counts as none).
  const char* Find(const char* msgid) const;
  // The form of the plural text `one`/`many` for `n`, or nullptr when it has none.
  const char* FindPlural(const char* one, const char* many, unsigned long n) const;

 private:
  // Which form a count takes, from the header's "plural=" (n != 1 when it is not known).
  enum class PluralRule { kNotOne, kAboveOne, kOnlyOne };

  std::unordered_map<std::string, std::string> texts_;  // msgid (with "\0many") -> msgstr
  PluralRule rule_ = PluralRule::kNotOne;
};

}  // namespace qv
