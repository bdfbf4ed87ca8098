/*
 * Hands out the installed registry if there is one, else a host registry built on first need, and
 * cuts text values at their first zero byte.
 */
#include "platform/registry.h"

namespace qv {
namespace {
Registry* g_current = nullptr;
}  // namespace

Registry& Registry::Current() {
  if (g_current) return *g_current;
  static std::unique_ptr<Registry> host = MakeHostRegistry();
  return *host;
}

void Registry::Install(Registry* registry) { g_current = registry; }

std::string RegistryText(const std::vector<uint8_t>& data) {
  std::string text;
  for (uint8_t b : data) {
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

}  // namespace qv
