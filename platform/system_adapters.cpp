#include "platform/system_adapters.h"

#include <charconv>

#include "platform/ascii.h"

namespace qv {

const SystemAdapter* SystemAdapterByKey(const std::string& key,
                                        const std::vector<SystemAdapter>& adapters) {
  for (const SystemAdapter& a : adapters) {
    if (EqualsIgnoreAsciiCase(a.key, key)) return &a;
  }
  return nullptr;
}

std::optional<std::string> FindSystemAdapter(const std::string& name,
                                             const std::vector<SystemAdapter>& adapters) {
  if (name.empty()) return std::nullopt;
  if (const SystemAdapter* a = SystemAdapterByKey(name, adapters)) return a->key;
  for (const SystemAdapter& a : adapters) {
    if (a.alias == name) return a.key;
  }
  for (const SystemAdapter& a : adapters) {
    if (EqualsIgnoreAsciiCase(a.alias, name)) return a.key;
  }
  unsigned index = 0;
  const char* end = name.data() + name.size();
  const auto [at, ec] = std::from_chars(name.data(), end, index);
  if (ec != std::errc() || at != end || index == 0) return std::nullopt;
  for (const SystemAdapter& a : adapters) {
    if (a.index == index) return a.key;
  }
  return std::nullopt;
}

}  // namespace qv
