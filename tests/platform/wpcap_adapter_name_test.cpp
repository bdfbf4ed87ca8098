/*
 * Feeds adapter names in several spellings to WpcapNameForAdapter and compares both results, the
 * packet library's name and the system's key.
 */
#include "platform/wpcap_adapter_name.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(WpcapAdapterNameTest, ServiceNamesBecomeTheLibrarysAndOthersStayBare) {
  const std::string guid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
  struct Case {
    std::string given, pcapName, systemKey;
  } cases[] = {
      {"\\Device\\" + guid, "\\Device\\NPF_" + guid, guid},
      {"\\Device\\NPF_" + guid, "\\Device\\NPF_" + guid, guid},
      {"\\Device\\npf_" + guid, "\\Device\\NPF_" + guid, guid},
      {guid, "\\Device\\NPF_" + guid, guid},
      {"\\Device\\lab0", "lab0", "lab0"},
      {"eth0", "eth0", "eth0"},
      {"\\Device\\NPF_Loopback", "NPF_Loopback", "NPF_Loopback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const WpcapName name = WpcapNameForAdapter(c.given);
    EXPECT_EQ(name.pcapName, c.pcapName);
    EXPECT_EQ(name.systemKey, c.systemKey);
  }
}

}  // namespace
}  // namespace qv
