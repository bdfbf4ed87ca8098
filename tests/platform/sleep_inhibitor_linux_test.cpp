// logind's inhibitor, where it cannot be reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sleep_inhibitor.h"

namespace qv {
namespace {

// Where the system bus cannot be reached, Take fails at once with a text and holds nothing.
TEST(SleepInhibitorTest, SystemInhibitorWithoutSystemBusFailsWithText) {
  const char* kVar = "DBUS_SYSTEM_BUS_ADDRESS";
  const char* was = std::getenv(kVar);
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  setenv(kVar, "unix:path=/nonexistent", 1);
  std::string error;
  std::unique_ptr<SleepLock> lock = SleepInhibitor::System().Take("ZK000001", error);
  if (saved) {
    setenv(kVar, saved->c_str(), 1);
  } else {
    unsetenv(kVar);
  }
  EXPECT_EQ(lock, nullptr);
  EXPECT_NE(error.find("no system bus"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv
