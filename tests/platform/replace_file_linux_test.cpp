// A replaced file is whole and the only thing changed: what a planted link leads to stays as
// it was, and a replacement that fails leaves the old file and nothing beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/replace_file.h"
#include "tests/support/file_text.h"
#include "tests/support/read_only_file.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

using test::Slurp;

enum class Before { kNothing, kFile, kLinkToFile, kLinkToMissing, kFolderTakesNoFile };

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_replace_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ + "/images";
    outside_ = root_ + "/outside";
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(outside_.c_str(), 0755), 0);
    savedMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(savedMask_);
    EXPECT_TRUE(test::RemoveScratchFolder(root_));
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The folder's names but the target's: nothing may be left beside it.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename() != "Bin.id") names.push_back(entry.path().filename());
    }
    return names;
  }

  std::string root_, dir_, outside_;
  mode_t savedMask_ = 022;
};

TEST_F(ReplaceFileTest, TheTargetIsReplacedAndWhatALinkLeadsToIsNot) {
  const struct {
    Before before;
    FileAccess access;
    bool replaced;
  } cases[] = {
      {Before::kNothing, FileAccess::kShared, true},
      {Before::kFile, FileAccess::kShared, true},
      {Before::kFile, FileAccess::kPrivate, true},
      {Before::kLinkToFile, FileAccess::kShared, true},
      {Before::kLinkToMissing, FileAccess::kPrivate, true},
      {Before::kFolderTakesNoFile, FileAccess::kShared, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    const std::string target = dir_ + "/Bin.id";
    const std::string victim = outside_ + "/victim";
    ::unlink(target.c_str());
    ::unlink(victim.c_str());
    Put(victim, "root's own");
    if (c.before == Before::kFile || c.before == Before::kFolderTakesNoFile) Put(target, "old");
    if (c.before == Before::kLinkToFile) {
      ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    }
    if (c.before == Before::kLinkToMissing) {
      ASSERT_EQ(::symlink((outside_ + "/missing").c_str(), target.c_str()), 0);
    }
    {
      std::optional<test::ScopedReadOnlyFile> locked;
      if (c.before == Before::kFolderTakesNoFile) {
        locked.emplace(dir_);
        ASSERT_TRUE(locked->made());
      }
      EXPECT_EQ(CanReplaceFile(target), c.replaced);
      std::string error;
      EXPECT_EQ(ReplaceWholeFile(target, ":a.bin\r\n", c.access, error), c.replaced) << error;
      EXPECT_EQ(error.empty(), c.replaced) << error;
    }
    ::chmod(dir_.c_str(), 0755);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (c.replaced) {
      EXPECT_EQ(Slurp(target), ":a.bin\r\n");
      EXPECT_EQ(st.st_mode & 07777, c.access == FileAccess::kPrivate ? 0600u : 0644u);
    } else {
      EXPECT_EQ(Slurp(target), "old");
    }
    EXPECT_EQ(Slurp(victim), "root's own");
    EXPECT_NE(::access((outside_ + "/missing").c_str(), F_OK), 0);
    EXPECT_EQ(Others(), std::vector<std::string>{});
  }
}

TEST_F(ReplaceFileTest, AFailedWriteOrRenameLeavesTheOldFileAndNothingBesideIt) {
  const std::string target = dir_ + "/Bin.id";
  Put(target, "old");
  std::string error;
  {
    // A file size limit cuts the write short: the new file is never whole.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = ReplaceWholeFile(target, std::string(64, 'x'), FileAccess::kShared, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
  }
  EXPECT_NE(error.find(target), std::string::npos) << error;
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(Others(), std::vector<std::string>{});

  // A folder where the file would go: the rename is refused.
  const std::string folder = dir_ + "/Sub";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  error.clear();
  EXPECT_FALSE(CanReplaceFile(folder));
  EXPECT_FALSE(ReplaceWholeFile(folder, "x", FileAccess::kShared, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Others(), std::vector<std::string>{"Sub"});
  EXPECT_FALSE(ReplaceWholeFile(dir_ + "/none/Bin.id", "x", FileAccess::kShared, error));
}

// A batch replaces each file on its own: one that cannot be replaced (a folder in its place,
// a write cut short, a folder that is not there) is said and leaves nothing beside it, and
// the others, before it and after it, are replaced whole.
TEST_F(ReplaceFileTest, ABatchReplacesEachFileOnItsOwn) {
  Put(dir_ + "/Bin.id", "old");
  ASSERT_EQ(::mkdir((dir_ + "/Sub").c_str(), 0755), 0);
  std::vector<Replacement> files = {
      {dir_ + "/Bin.id", "first", false, ""},
      {dir_ + "/Sub", "refused", false, ""},
      {dir_ + "/none/x.id", "no folder", false, ""},
      {dir_ + "/Cut.id", std::string(64, 'x'), false, ""},
      {dir_ + "/New.id", "last", false, ""},
  };
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ReplaceWholeFiles(files, FileAccess::kShared);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);

  const bool replaced[] = {true, false, false, false, true};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    EXPECT_EQ(files[i].replaced, replaced[i]);
    EXPECT_EQ(files[i].error.empty(), replaced[i]) << files[i].error;
    if (!replaced[i]) {
      EXPECT_NE(files[i].error.find(dir_), std::string::npos) << files[i].error;
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/Bin.id"), "first");
  EXPECT_EQ(Slurp(dir_ + "/New.id"), "last");
  std::vector<std::string> others = Others();
  std::sort(others.begin(), others.end());
  EXPECT_EQ(others, (std::vector<std::string>{"New.id", "Sub"}));
}

}  // namespace
}  // namespace qv
