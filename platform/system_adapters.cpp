/*
 * Finds an adapter in the caller's list by the different names it may go by. FindSystemAdapter
 * reduces the name to a key with AdapterKeyOf and looks that up, then tries the aliases, then the
 * index if allowed. The first match wins, and nothing is kept between calls.
 */
#include "platform/system_adapters.h"

#include <cctype>
#include <charconv>
#include <string_view>

#include "platform/ascii.h"

namespace qv {

// The result points into `adapters`, so it lasts only while that vector is alive and unchanged.
const SystemAdapter* SystemAdapterByKey(const std::string& key,
                                        const std::vector<SystemAdapter>& adapters) {
  for (const SystemAdapter& a : adapters) {
    if (EqualsIgnoreAsciiCase(a.key, key)) return &a;
  }
  return nullptr;
}

std::string AdapterKeyOf(const std::string& name) {
  std::string_view rest = name;
  auto strip = [&rest](std::string_view prefix) {
    // Strictly longer, so a name that is only a prefix is not stripped to nothing.
    if (rest.size() > prefix.size() &&
        EqualsIgnoreAsciiCase(rest.substr(0, prefix.size()), prefix)) {
      rest.remove_prefix(prefix.size());
      return true;
    }
    return false;
  };
  const bool device = strip("\\Device\\");
  const bool library = strip("NPF_");
  // A GUID: 8-4-4-4-12 hexadecimal digits.
  auto isGuid = [](std::string_view g) {
    if (g.size() != 36) return false;
    for (size_t i = 0; i < g.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? g[i] != '-' : !std::isxdigit(static_cast<unsigned char>(g[i]))) return false;
    }
    return true;
  };
  // 38 is the 36 characters of the GUID and its two braces.
  if (rest.size() == 38 && rest.front() == '{' && rest.back() == '}' &&
      isGuid(rest.substr(1, 36))) {
    return std::string(rest);
  }
  if (isGuid(rest)) return "{" + std::string(rest) + "}";
  // Not a GUID: only the system's prefix means nothing of its own.
  if (device && !library) return std::string(rest);
  return name;
}

std::optional<std::string> FindSystemAdapter(const std::string& name,
                                             const std::vector<SystemAdapter>& adapters,
                                             bool byIndex) {
  if (name.empty()) return std::nullopt;
  if (const SystemAdapter* a = SystemAdapterByKey(AdapterKeyOf(name), adapters)) return a->key;
  // An exact alias anywhere in the list beats one that differs in case.
  for (const SystemAdapter& a : adapters) {
    if (a.alias == name) return a.key;
  }
  for (const SystemAdapter& a : adapters) {
    if (EqualsIgnoreAsciiCase(a.alias, name)) return a.key;
  }
  if (!byIndex) return std::nullopt;
  unsigned index = 0;
  const char* end = name.data() + name.size();
  const auto [at, ec] = std::from_chars(name.data(), end, index);
  // The whole name must be a number: "12" passes, while "12a", "+3", "0" and a value too large for
  // unsigned do not.
  if (ec != std::errc() || at != end || index == 0) return std::nullopt;
  for (const SystemAdapter& a : adapters) {
    if (a.index == index) return a.key;
  }
  return std::nullopt;
}

}  // namespace qv
