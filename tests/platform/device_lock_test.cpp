// Device locks: one holder per key, in this process and across processes, the holder's pid
// in its file, nothing left behind by a holder that crashes, and the own folder where the
// shared one cannot be made. What the folders are made as, which are refused, and links, are
// Linux's (device_lock_linux_test.cpp).
#include "platform/device_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "tests/platform/lock_scratch.h"
#include "tests/support/child_process.h"

namespace qv {
namespace {

using test::Slurp;
using Scratch = test::LockScratch;
constexpr const char* kKey = test::kLockKey;

TEST(DeviceLockTest, OneHolderPerKeyWithItsPidInTheFile) {
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir);
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> first = locks->Take(kKey, refusal);
  ASSERT_TRUE(first) << refusal.error;
  EXPECT_EQ(Slurp(dir + "/" + kKey + ".lock"), std::to_string(ThisProcessId()) + "\n");

  // A second open of the same file is another holder, even in this process.
  LockRefusal second;
  EXPECT_FALSE(locks->Take(kKey, second));
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_EQ(second.holderPid, ThisProcessId());
  EXPECT_FALSE(second.holderWrites);
  // Once the holder writes the device, its file says so too.
  first->MarkWriting();
  EXPECT_EQ(Slurp(dir + "/" + kKey + ".lock"), std::to_string(ThisProcessId()) + " writing\n");
  LockRefusal writing;
  EXPECT_FALSE(locks->Take(kKey, writing));
  EXPECT_EQ(writing.holderPid, ThisProcessId());
  EXPECT_TRUE(writing.holderWrites);
  LockRefusal other;
  EXPECT_TRUE(locks->Take("0a4d71000003", other)) << other.error;

  first.reset();
  EXPECT_EQ(Slurp(dir + "/" + kKey + ".lock"), "");  // no stale pid
  LockRefusal again;
  EXPECT_TRUE(locks->Take(kKey, again)) << again.error;
}

// Another process holds the lock, then dies without a word: its lock dies with it.
TEST(DeviceLockTest, AnotherProcessHoldsItUntilItCrashes) {
  if (const std::string role = test::ChildRole(); !role.empty()) {
    // The holder: takes the lock in the folder it was given and waits to be killed; a
    // parent that died first leaves it a minute at most.
    LockRefusal refusal;
    std::unique_ptr<DeviceLock> held = MakeFileDeviceLocks(role)->Take(kKey, refusal);
    test::TellParent(held ? "held" : "refused: " + refusal.error);
    std::this_thread::sleep_for(std::chrono::minutes(1));
    std::_Exit(2);
  }
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  std::unique_ptr<test::ChildProcess> child = test::ChildProcess::Start(dir);
  ASSERT_TRUE(child);
  ASSERT_EQ(child->NextWord(), "held");
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir);
  LockRefusal refusal;
  EXPECT_FALSE(locks->Take(kKey, refusal));
  EXPECT_TRUE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.holderPid, child->Pid());

  child->Kill();
  LockRefusal after;
  EXPECT_TRUE(locks->Take(kKey, after)) << after.error;
}

TEST(DeviceLockTest, ASharedFolderThatCannotBeMadeLeavesTheOwnOne) {
  Scratch scratch;
  std::ofstream(scratch.File("plain")) << "x";
  const std::string fallback = scratch.File("private");
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(scratch.File("plain/locks"), fallback);
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> held = locks->Take(kKey, refusal);
  ASSERT_TRUE(held) << refusal.error;
  EXPECT_TRUE(std::filesystem::exists(fallback + "/" + kKey + ".lock"));

  // With no folder at all there is no lock, and the reason says why.
  LockRefusal none;
  EXPECT_FALSE(MakeFileDeviceLocks(scratch.File("plain/locks"))->Take(kKey, none));
  EXPECT_FALSE(none.heldElsewhere);
  EXPECT_NE(none.error.find("plain/locks"), std::string::npos) << none.error;
}

TEST(DeviceLockTest, ProcessLocksHoldWithinThisProcess) {
  std::unique_ptr<DeviceLocks> locks = MakeProcessDeviceLocks();
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> first = locks->Take(kKey, refusal);
  ASSERT_TRUE(first);
  EXPECT_FALSE(locks->Take(kKey, refusal));
  EXPECT_TRUE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.holderPid, ThisProcessId());
  EXPECT_FALSE(refusal.holderWrites);
  first->MarkWriting();
  LockRefusal writing;
  EXPECT_FALSE(locks->Take(kKey, writing));
  EXPECT_TRUE(writing.holderWrites);
  first.reset();
  EXPECT_TRUE(locks->Take(kKey, refusal));
}

}  // namespace
}  // namespace qv
