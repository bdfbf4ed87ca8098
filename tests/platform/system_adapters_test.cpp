// A user's name for an adapter: the list's own name in any of its forms, the system's alias,
// or its index.
#include "platform/system_adapters.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(SystemAdaptersTest, TakesTheKeyTheAliasOrTheIndex) {
  const std::vector<SystemAdapter> adapters = {
      {"{6A1F0C3E-1111-4000-8000-000000000001}", "Ethernet", 4},
      {"{6A1F0C3E-2222-4000-8000-000000000002}", "Ethernet 2", 12},
      {"{6A1F0C3E-3333-4000-8000-000000000003}", "12", 7},
      {"eth0", "eth0", 2},
  };
  const struct {
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"{6a1f0c3e-2222-4000-8000-000000000002}", adapters[1].key},
      // The packet library's and the system's forms of the key, and a GUID without braces.
      {"\\Device\\NPF_{6A1F0C3E-2222-4000-8000-000000000002}", adapters[1].key},
      {"\\device\\npf_{6a1f0c3e-2222-4000-8000-000000000002}", adapters[1].key},
      {"\\Device\\{6A1F0C3E-2222-4000-8000-000000000002}", adapters[1].key},
      {"NPF_{6A1F0C3E-2222-4000-8000-000000000002}", adapters[1].key},
      {"6A1F0C3E-2222-4000-8000-000000000002", adapters[1].key},
      {"\\Device\\eth0", "eth0"},
      {"6A1F0C3E-2222-4000-8000-00000000000", std::nullopt},
      {"Ethernet 2", adapters[1].key},
      {"ethernet 2", adapters[1].key},
      {"Ethernet", adapters[0].key},
      {"4", adapters[0].key},
      // An alias that looks like an index wins over the index.
      {"12", adapters[2].key},
      {"eth0", "eth0"},
      {"2", "eth0"},
      {"Ethernet 3", std::nullopt},
      {"99", std::nullopt},
      {"0", std::nullopt},
      {"4x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindSystemAdapter(c.name, adapters), c.want) << c.name;
  }
}

}  // namespace
}  // namespace qv
