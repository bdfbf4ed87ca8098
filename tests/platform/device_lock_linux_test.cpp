// Device locks as Linux keeps them: the shared folder made for the group and the private
// one for the user alone, and no link followed to the lock file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/device_lock.h"
#include "tests/platform/lock_scratch.h"

namespace qv {
namespace {

using test::Slurp;
using Scratch = test::LockScratch;
constexpr const char* kKey = test::kLockKey;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(DeviceLockTest, TheSharedFolderIsTheGroupsAndTheFallbackTheUsers) {
  Scratch scratch;
  // The shared folder is made for the group, setgid so that its files take its group.
  const std::string shared = scratch.File("locks");
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> held = MakeFileDeviceLocks(shared)->Take(kKey, refusal);
  ASSERT_TRUE(held) << refusal.error;
  EXPECT_EQ(ModeOf(shared), 02775u);

  // The private one, where the shared one cannot be made, is the user's alone.
  std::ofstream(scratch.File("plain")) << "x";
  const std::string fallback = scratch.File("private");
  std::unique_ptr<DeviceLock> fallen =
      MakeFileDeviceLocks(scratch.File("plain/locks"), fallback)->Take(kKey, refusal);
  ASSERT_TRUE(fallen) << refusal.error;
  EXPECT_EQ(ModeOf(fallback), 0700u);
}

// A link planted where the lock file goes is refused, and its target left as it was.
TEST(DeviceLockTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::ofstream(scratch.File("precious")) << "keep me";
  ASSERT_EQ(::symlink(scratch.File("precious").c_str(), (dir + "/" + kKey + ".lock").c_str()), 0);
  LockRefusal refusal;
  EXPECT_FALSE(MakeFileDeviceLocks(dir)->Take(kKey, refusal));
  EXPECT_FALSE(refusal.heldElsewhere);
  EXPECT_EQ(Slurp(scratch.File("precious")), "keep me");
}

}  // namespace
}  // namespace qv
