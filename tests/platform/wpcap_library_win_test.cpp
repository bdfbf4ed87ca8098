// Loading the packet library: what is said when it is missing or is not one.
#include <gtest/gtest.h>

#include "platform/wpcap_library.h"

namespace qv {
namespace {

TEST(WpcapLibraryTest, AMissingOrForeignLibraryIsRefusedWithItsReason) {
  WpcapApi api;
  std::string error;
  EXPECT_FALSE(LoadWpcapApi("qv-no-such-library.dll", api, error));
  EXPECT_NE(error.find("qv-no-such-library.dll cannot be loaded"), std::string::npos) << error;
  // A library of the system that is not a packet library.
  error.clear();
  EXPECT_FALSE(LoadWpcapApi("kernel32.dll", api, error));
  EXPECT_NE(error.find("lacks pcap_create"), std::string::npos) << error;
  EXPECT_EQ(api.create, nullptr);
}

TEST(WpcapLibraryTest, TheMissingTextSaysWhereToGetIt) {
  const std::string text = NpcapMissingText();
  EXPECT_EQ(text.rfind("Npcap is not installed", 0), 0u) << text;
  EXPECT_NE(text.find(kNpcapAddress), std::string::npos);
}

}  // namespace
}  // namespace qv
