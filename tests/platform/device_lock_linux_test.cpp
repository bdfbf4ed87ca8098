// Device locks as Linux keeps them: the shared folder made for the group and the own one only
// where the shared one does not exist, the folders refused with their reason, no link
// followed to the lock file, and a lock file a user outside the folder holds replaced.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/device_lock.h"
#include "tests/platform/lock_scratch.h"
#include "tests/support/child_process.h"

namespace qv {
namespace {

using test::Slurp;
using Scratch = test::LockScratch;
constexpr const char* kKey = test::kLockKey;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}
unsigned ModeOf(const std::string& path) { return StatOf(path).st_mode & 07777; }

// Root's programs make the shared folder; anyone else's use their own folder only while
// there is no shared one.
TEST(DeviceLockTest, TheSharedFolderIsTheGroupsAndTheOwnOneOnlyWhereItIsMissing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: folders of other users";
  Scratch scratch;
  const std::string shared = scratch.File("locks");
  const mode_t umask = ::umask(077);  // the files' mode does not depend on it
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> held =
      MakeFileDeviceLocks(LockFolders{shared, scratch.File("own"), true, "root"})
          ->Take(kKey, refusal);
  ::umask(umask);
  ASSERT_TRUE(held) << refusal.error;
  EXPECT_EQ(ModeOf(shared), 02770u);
  EXPECT_EQ(StatOf(shared).st_gid, 0u);
  EXPECT_EQ(ModeOf(shared + "/" + kKey + ".lock"), 0660u);
  EXPECT_FALSE(std::filesystem::exists(scratch.File("own")));
  held.reset();

  // Not made where missing: the own folder, the user's alone.
  const std::string own = scratch.File("own");
  const LockFolders ownOnly{scratch.File("none"), own, false, "root"};
  ASSERT_TRUE(held = MakeFileDeviceLocks(ownOnly)->Take(kKey, refusal)) << refusal.error;
  EXPECT_EQ(ModeOf(own), 0700u);
  EXPECT_FALSE(std::filesystem::exists(scratch.File("none")));
  held.reset();

  // A shared folder that is there but cannot be used is refused: no second folder for a
  // second writer of the device.
  std::ofstream(scratch.File("none")) << "x";
  std::filesystem::remove_all(own);
  LockRefusal there;
  EXPECT_FALSE(MakeFileDeviceLocks(ownOnly)->Take(kKey, there));
  EXPECT_FALSE(there.heldElsewhere);
  EXPECT_EQ(there.error, "the lock folder " + scratch.File("none") + " is not a folder: remove it");
  EXPECT_FALSE(std::filesystem::exists(own));
}

// Each folder another user could have made or changed is refused with what is wrong, and no
// other folder is taken in its place.
TEST(DeviceLockTest, AFolderNotRootsOrOpenToEveryoneIsRefusedWithItsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: folders of other users";
  Scratch scratch;
  ASSERT_EQ(::mkdir(scratch.File("real").c_str(), 02770), 0);
  const struct {
    const char* what;
    void (*make)(const std::string& path, const std::string& real);
    bool shared;
    const char* line;  // after "the lock folder PATH "
  } cases[] = {
      {"a link to a real folder",
       [](const std::string& p, const std::string& real) {
         ASSERT_EQ(::symlink(real.c_str(), p.c_str()), 0);
       },
       true, "is not a folder: remove it"},
      {"a plain file", [](const std::string& p, const std::string&) { std::ofstream(p) << "x"; },
       true, "is not a folder: remove it"},
      {"another user's",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkdir(p.c_str(), 02770), 0);
         ASSERT_EQ(::chown(p.c_str(), kNobody, kNoGroup), 0);
       },
       true, "is not root's: remove it"},
      {"another user's, as the own folder",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         ASSERT_EQ(::chown(p.c_str(), kNobody, kNoGroup), 0);
       },
       false, "is not yours: remove it"},
      {"writable by every user",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(p.c_str(), 01777), 0);
       },
       true, "can be written by every user: remove it"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = scratch.File("case" + std::to_string(n++));
    c.make(dir, scratch.File("real"));
    const std::string own = dir + "-own";
    const LockFolders folders = c.shared ? LockFolders{dir, own, true, "root"}
                                         : LockFolders{scratch.File("no-shared"), dir, false, ""};
    LockRefusal refusal;
    EXPECT_FALSE(MakeFileDeviceLocks(folders)->Take(kKey, refusal));
    EXPECT_FALSE(refusal.heldElsewhere);
    EXPECT_EQ(refusal.error, "the lock folder " + dir + " " + c.line);
    EXPECT_FALSE(refusal.errorShown.empty());
    EXPECT_FALSE(std::filesystem::exists(own));
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.File("real")));
}

// A link planted where the lock file goes is refused, and its target left as it was.
TEST(DeviceLockTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  Scratch scratch;
  const std::string dir = scratch.File("locks");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::ofstream(scratch.File("precious")) << "keep me";
  const std::string file = dir + "/" + kKey + ".lock";
  ASSERT_EQ(::symlink(scratch.File("precious").c_str(), file.c_str()), 0);
  LockRefusal refusal;
  EXPECT_FALSE(MakeFileDeviceLocks(dir)->Take(kKey, refusal));
  EXPECT_FALSE(refusal.heldElsewhere);
  EXPECT_EQ(refusal.error, "the lock file " + file + " is not a plain file: remove it");
  EXPECT_EQ(Slurp(scratch.File("precious")), "keep me");
}

// The child's part: as `who` ("outsider": nobody, outside every group; "program": root, as a
// program of ours), opens PATH, holds flock on it (writing its pid, as our programs do,
// when it may) and waits to be killed. Tells "held", or "denied" when it cannot open it.
[[noreturn]] void HoldAs(const std::string& role) {
  const std::string who = role.substr(0, role.find(':'));
  const std::string path = role.substr(role.find(':') + 1);
  if (who == "outsider" &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0)) {
    test::TellParent("no-setuid");
    std::_Exit(2);
  }
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    test::TellParent("denied");
    std::_Exit(0);
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // An outsider may only read it.
  }
  test::TellParent("held");
  std::this_thread::sleep_for(std::chrono::minutes(1));
  std::_Exit(2);
}

// A lock file left open to every user by an older version, in the folder an older version
// made (root's, 2775): an outsider who holds flock on it does not stop a member, whose lock
// is on a new file that the outsider cannot open; a program of ours that holds such a file
// is still its holder.
TEST(DeviceLockTest, AnOutsiderHoldingALockFileDoesNotStopTheGroup) {
  if (const std::string role = test::ChildRole(); !role.empty()) HoldAs(role);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a second user";
  Scratch scratch;
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  const std::string dir = scratch.File("locks");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
  const std::string file = dir + "/" + kKey + ".lock";
  auto oldFile = [&file] {
    std::filesystem::remove(file);
    std::ofstream(file) << "";
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  };
  std::unique_ptr<DeviceLocks> locks = MakeFileDeviceLocks(dir);

  oldFile();
  std::unique_ptr<test::ChildProcess> outsider = test::ChildProcess::Start("outsider:" + file);
  ASSERT_TRUE(outsider);
  ASSERT_EQ(outsider->NextWord(), "held");
  const ino_t old = StatOf(file).st_ino;
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> held = locks->Take(kKey, refusal);
  ASSERT_TRUE(held) << refusal.error << " (pid " << refusal.holderPid << ")";
  EXPECT_NE(StatOf(file).st_ino, old);
  EXPECT_EQ(ModeOf(file), 0660u);
  held.reset();
  std::unique_ptr<test::ChildProcess> locked = test::ChildProcess::Start("outsider:" + file);
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->NextWord(), "denied");
  outsider->Kill();

  oldFile();
  std::unique_ptr<test::ChildProcess> program = test::ChildProcess::Start("program:" + file);
  ASSERT_TRUE(program);
  ASSERT_EQ(program->NextWord(), "held");
  LockRefusal second;
  EXPECT_FALSE(locks->Take(kKey, second));
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_EQ(second.holderPid, program->Pid());
  program->Kill();
}

}  // namespace
}  // namespace qv
