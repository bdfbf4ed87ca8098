// On Windows a replaced file is whole, a private one carries a protected list of its own,
// and a target that cannot be replaced (read-only, a folder) keeps what it held with nothing
// left beside it, on paths past MAX_PATH too.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/replace_file.h"
#include "platform/user_cache.h"
#include "platform/win_path.h"
#include "tests/image/image_builders.h"
#include "tests/support/file_text.h"

namespace qv {
namespace {

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The first call passes no buffer and only learns the size needed; the second fills the
// descriptor. A size still 0 means the file could not be asked, which reads as not protected.
bool DaclProtected(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<uint8_t> sd(size);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return size > 0 &&
         GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size) &&
         GetSecurityDescriptorControl(sd.data(), &control, &revision) &&
         (control & SE_DACL_PROTECTED);
}

// Wine keeps no file's own security: there a private file's list is only asked for.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's own ntdll exports this function and Windows' does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(ReplaceFileWinTest, ReplacesWholeOrLeavesTheOldFileAndNothingBesideIt) {
  test::TempDir dir;
  const std::string target = dir.File("Bin.id");
  std::string error;
  // Nothing is there yet: a missing target counts as replaceable.
  EXPECT_TRUE(CanReplaceFile(target));
  ASSERT_TRUE(ReplaceWholeFile(target, "first", FileAccess::kShared, error)) << error;
  // This replaces an existing shared file with a private one, so the protected list checked below
  // must come from the replacement, not from the file that was there.
  ASSERT_TRUE(ReplaceWholeFile(target, ":a.bin\r\n", FileAccess::kPrivate, error)) << error;
  EXPECT_EQ(test::Slurp(target), ":a.bin\r\n");
  if (!UnderWine()) {
    EXPECT_TRUE(DaclProtected(target));
  }
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"Bin.id"});

  // The refusal must come from the target's own attribute, as the folder still takes new files.
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CanReplaceFile(target));
  EXPECT_FALSE(ReplaceWholeFile(target, "second", FileAccess::kShared, error));
  EXPECT_NE(error.find(target), std::string::npos) << error;
  EXPECT_EQ(test::Slurp(target), ":a.bin\r\n");
  // Windows refuses to delete a read-only file, so the attribute is cleared before the folder is
  // cleaned up.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);

  ASSERT_TRUE(CreateDirectoryA(dir.File("Sub").c_str(), nullptr));
  EXPECT_FALSE(CanReplaceFile(dir.File("Sub")));
  EXPECT_FALSE(ReplaceWholeFile(dir.File("Sub"), "x", FileAccess::kShared, error));
  // The folder in the target's place is still there, and the refused write has added no name
  // beside it.
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"Bin.id", "Sub"}));

  // Past MAX_PATH the long form carries every call.
  const std::string top = dir.File(std::string(100, 'a'));
  // Three names of 100 characters and two separators make 302, past the 260 of MAX_PATH whatever
  // the length of the scratch folder's path.
  const std::string deep = top + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');
  const std::string file = deep + "\\Bin.id";
  ASSERT_TRUE(MakeDirectories(deep));
  EXPECT_TRUE(CanReplaceFile(file));
  EXPECT_TRUE(ReplaceWholeFile(file, "deep", FileAccess::kShared, error)) << error;
  // The first write created the file; this one has to replace an existing one at the same depth.
  EXPECT_TRUE(ReplaceWholeFile(file, "deeper", FileAccess::kShared, error)) << error;
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The folder is listed through the wide call, as its path is too long for the plain form.
  // FindFirstFileW also returns "." and "..", hence the three names expected.
  HANDLE h = FindFirstFileW(WidePath(deep + "\\*").c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    names.push_back(NarrowName(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "Bin.id"}));
  // The deep tree is taken down by hand through long paths, file first and then the folders from
  // the innermost out, because RemoveDirectoryW removes only empty folders.
  DeleteFileW(WidePath(file).c_str());
  for (const std::string& f : {deep, FolderPart(deep), top}) RemoveDirectoryW(WidePath(f).c_str());
}

}  // namespace
}  // namespace qv
