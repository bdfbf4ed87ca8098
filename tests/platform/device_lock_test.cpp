// Device locks: one holder per key, in this process and across processes, the holder's pid
// in its file, nothing left behind by a holder that crashes, the folder made for the group,
// the fallback folder, and no link followed.
#include "platform/device_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qv {
namespace {

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/qv_locks_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr char kKey[] = "0a4d71000002";

TEST(DeviceLockTest, OneHolderPerKeyWithItsPidInTheFile) {
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir);
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> first = locks->Take(kKey, refusal);
  ASSERT_TRUE(first) << refusal.error;
  EXPECT_EQ(Slurp(dir + "/" + kKey + ".lock"), std::to_string(::getpid()) + "\n");
  // The folder is made for the group, setgid so that its files take its group.
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 02775u);

  // A second open of the same file is another holder, even in this process.
  LockRefusal second;
  EXPECT_FALSE(locks->Take(kKey, second));
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_EQ(second.holderPid, ::getpid());
  LockRefusal other;
  EXPECT_TRUE(locks->Take("0a4d71000003", other)) << other.error;

  first.reset();
  EXPECT_EQ(Slurp(dir + "/" + kKey + ".lock"), "");  // no stale pid
  LockRefusal again;
  EXPECT_TRUE(locks->Take(kKey, again)) << again.error;
}

// Another process holds the lock, then dies without a word: its lock dies with it.
TEST(DeviceLockTest, AnotherProcessHoldsItUntilItCrashes) {
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LockRefusal refusal;
    std::unique_ptr<DeviceLock> held = MakeFileDeviceLocks(dir)->Take(kKey, refusal);
    const char byte = held ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir);
  LockRefusal refusal;
  EXPECT_FALSE(locks->Take(kKey, refusal));
  EXPECT_TRUE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.holderPid, child);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  LockRefusal after;
  EXPECT_TRUE(locks->Take(kKey, after)) << after.error;
}

TEST(DeviceLockTest, AnUnusableSharedFolderFallsBackToThePrivateOne) {
  Scratch scratch;
  std::ofstream(scratch.File("plain")) << "x";
  const std::string fallback = scratch.File("private");
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(scratch.File("plain/locks"), fallback);
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> held = locks->Take(kKey, refusal);
  ASSERT_TRUE(held) << refusal.error;
  struct stat st {};
  ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(fallback + "/" + kKey + ".lock"));

  // With no folder at all there is no lock, and the reason says why.
  LockRefusal none;
  EXPECT_FALSE(MakeFileDeviceLocks(scratch.File("plain/locks"))->Take(kKey, none));
  EXPECT_FALSE(none.heldElsewhere);
  EXPECT_NE(none.error.find("plain/locks"), std::string::npos) << none.error;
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

TEST(DeviceLockTest, ProcessLocksHoldWithinThisProcess) {
  std::unique_ptr<DeviceLocks> locks = MakeProcessDeviceLocks();
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> first = locks->Take(kKey, refusal);
  ASSERT_TRUE(first);
  EXPECT_FALSE(locks->Take(kKey, refusal));
  EXPECT_TRUE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.holderPid, ::getpid());
  first.reset();
  EXPECT_TRUE(locks->Take(kKey, refusal));
}

}  // namespace
}  // namespace qv
