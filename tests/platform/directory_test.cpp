/*
 * Checks the folder helpers against a real temporary folder: the search by extension, the lookup
 * of a name whatever its case, the current directory and the time of a file. The fixture makes a
 * fresh folder before a test and removes it with its contents afterwards; Touch puts one-byte
 * files into it. The current directory belongs to the whole process, so the test that changes it
 * also puts the old one back.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_dir_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  std::string dir_;
};

TEST_F(DirectoryTest, ExtensionMatchesInAnyCaseAndOnlyRegularFiles) {
  for (const char* n : {"A.BIN", "b.Bin", "c.bin", "d.bin.txt", "ebin", "f.bi"}) Touch(n);
  // A folder whose name ends in .bin: matching on the name alone would return it as a fourth
  // entry.
  ASSERT_EQ(::mkdir((dir_ + "/sub.bin").c_str(), 0700), 0);
  std::vector<std::string> found = FindFilesWithExtension(dir_, ".bin");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A.BIN", "b.Bin", "c.bin"}));
  EXPECT_TRUE(FindFilesWithExtension(dir_ + "/missing", ".bin").empty());
}

TEST_F(DirectoryTest, NameIgnoringCasePrefersExactMatch) {
  Touch("VERSION.TXT");
  EXPECT_EQ(FindNameIgnoringCase(dir_, "version.txt"), "VERSION.TXT");
  EXPECT_EQ(FindNameIgnoringCase(dir_, "Bin.id"), std::nullopt);
  if (test::FoldsCase(dir_)) GTEST_SKIP() << "two spellings of one name cannot stand side by side";
  Touch("version.txt");
  EXPECT_EQ(FindNameIgnoringCase(dir_, "version.txt"), "version.txt");
}

TEST_F(DirectoryTest, CurrentDirAndModificationTime) {
  std::string before = GetCurrentDir();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(SetCurrentDir(dir_));
  char real[4096];
  // The folder's path may lead through a symbolic link, so the comparison is with the resolved
  // path.
  ASSERT_NE(::realpath(dir_.c_str(), real), nullptr);
  EXPECT_EQ(GetCurrentDir(), real);
  EXPECT_FALSE(SetCurrentDir(dir_ + "/missing"));
  EXPECT_FALSE(SetCurrentDir(""));
  ASSERT_TRUE(SetCurrentDir(before));

  Touch("t.bin");
  utimbuf times{958521600, 958521600};
  ASSERT_EQ(::utime((dir_ + "/t.bin").c_str(), &times), 0);
  EXPECT_EQ(FileModificationTime(dir_ + "/t.bin"), std::time_t{958521600});
  EXPECT_EQ(FileModificationTime(dir_ + "/none"), std::nullopt);
}

}  // namespace
}  // namespace qv
