// The words `adapters` shows for an adapter, each taken by -i, and its header line.
#include "cli/wire/adapter_list.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv::cli {
namespace {

constexpr char kA[] = "{6A1F0C3E-1111-4000-8000-000000000001}";
constexpr char kB[] = "{6A1F0C3E-2222-4000-8000-000000000002}";

TEST(ChosenAdapterTest, EveryWordOfTheListNamesItsAdapter) {
  AdapterList list;
  list.Add(std::string("\\Device\\") + kA, "Intel(R) Ethernet");
  list.Add(std::string("\\Device\\") + kB, "USB Ethernet");
  // The system's alias and index; index 1 is another adapter's than the list's 1.
  const std::vector<SystemAdapter> system = {{kA, "Ethernet", 1}, {kB, "pc0", 84}};
  const std::string a = std::string("\\Device\\") + kA, b = std::string("\\Device\\") + kB;
  const struct {
    const char* word;
    std::optional<std::string> want;
  } cases[] = {
      {"0", a},  // the list's index comes before the system's
      {"1", b},
      {"84", b},
      {"pc0", b},
      {"PC0", b},
      {kB, b},
      {"6a1f0c3e-2222-4000-8000-000000000002", b},
      {"\\Device\\NPF_{6A1F0C3E-2222-4000-8000-000000000002}", b},
      {"USB Ethernet", b},
      {"Intel(R) Ethernet", a},
      {"2", std::nullopt},
      {"pc1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChosenAdapter(c.word, list, system), c.want) << c.word;
  }
  // Without the system's own names (Linux): the list alone.
  AdapterList bare;
  bare.Add("\\Device\\lab0", "lab0");
  EXPECT_EQ(ChosenAdapter("0", bare, {}), "\\Device\\lab0");
  EXPECT_EQ(ChosenAdapter("lab0", bare, {}), "\\Device\\lab0");
  EXPECT_EQ(AdapterShownName(b, system), "pc0");
  EXPECT_EQ(AdapterShownName("\\Device\\lab0", {{"lab0", "lab0", 3}}), "lab0");
}

TEST(PrintAdapterListTest, AHeaderLineSaysWhatEachColumnIs) {
  AdapterList list;
  list.Add("\\Device\\qvnone0", "qvnone0");
  std::ostringstream out;
  PrintAdapterList(list, out);
  EXPECT_EQ(out.str(), "index\tdescription\tname\n0\tqvnone0\tqvnone0\n");
}

}  // namespace
}  // namespace qv::cli
