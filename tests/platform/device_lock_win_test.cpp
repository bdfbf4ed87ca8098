// The file locks of Windows: a device's lock is refused to a second taker, with the holder's
// process id, until it is let go; other devices' locks are their own.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/device_lock.h"

namespace qv {
namespace {

TEST(DeviceLockWinTest, OneHolderPerKeyUntilItLetsGo) {
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("qv_locks_" + std::to_string(GetCurrentProcessId())))
                              .string();
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir + "\\shared");
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> first = locks->Take("0a4d71000001", refusal);
  ASSERT_NE(first, nullptr) << refusal.error;
  EXPECT_NE(locks->Take("0a4d71000002", refusal), nullptr) << refusal.error;

  EXPECT_EQ(locks->Take("0a4d71000001", refusal), nullptr);
  EXPECT_TRUE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.holderPid, ThisProcessId());
  first.reset();
  LockRefusal again;
  EXPECT_NE(locks->Take("0a4d71000001", again), nullptr) << again.error;

  // A shared folder that cannot be made leaves the private one.
  std::unique_ptr<DeviceLocks> fallback = MakeFileDeviceLocks("Q:\\no\\such\\drive", dir + "\\own");
  EXPECT_NE(fallback->Take("0a4d71000003", again), nullptr) << again.error;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace qv
