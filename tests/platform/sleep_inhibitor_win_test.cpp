// The system's inhibitor of Windows: a lock is taken, and may be let go on another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/sleep_inhibitor.h"

namespace qv {
namespace {

TEST(SleepInhibitorWinTest, LocksAreTakenAndLetGoOnAnyThread) {
  std::string error;
  std::unique_ptr<SleepLock> first = SleepInhibitor::System().Take("ZK000001", error);
  ASSERT_NE(first, nullptr) << error;
  std::unique_ptr<SleepLock> second = SleepInhibitor::System().Take("ZK000002", error);
  ASSERT_NE(second, nullptr) << error;
  std::thread([&] { first.reset(); }).join();
  second.reset();
  EXPECT_NE(SleepInhibitor::System().Take("ZK000003", error), nullptr) << error;
}

}  // namespace
}  // namespace qv
