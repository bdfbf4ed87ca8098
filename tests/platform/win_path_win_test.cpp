// Paths past MAX_PATH reach the wide calls in the long form; shorter ones stay as given.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_digest.h"
#include "platform/file_info.h"
#include "platform/low_file.h"
#include "platform/replace_file.h"
#include "platform/user_cache.h"
#include "platform/win_path.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

TEST(WinPathTest, OnlyPathsPastMaxPathTakeTheLongForm) {
  // This tail alone has 307 characters, past MAX_PATH (260), while each name in it stays below the
  // 255 a single component may have.
  const std::string deep = std::string(150, 'a') + "\\" + std::string(150, 'b') + "\\x.bin";
  // Windows does not normalise a path in the long form, so forward slashes must be turned into
  // backslashes first. A share takes the UNC spelling, and a path already in the long form gets no
  // second prefix.
  const struct {
    std::string path;
    std::wstring want;
  } cases[] = {
      {"C:\\images\\up.bin", L"C:\\images\\up.bin"},
      {"up.bin", L"up.bin"},
      {"C:\\" + deep, L"\\\\?\\C:\\" + std::wstring(deep.begin(), deep.end())},
      {"C:/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/x.bin",
       L"\\\\?\\C:\\" + std::wstring(deep.begin(), deep.end())},
      {"\\\\server\\share\\" + deep,
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(deep.begin(), deep.end())},
      {"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + std::wstring(deep.begin(), deep.end())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    EXPECT_TRUE(WidePath(c.path) == c.want);
  }
}

TEST(WinPathTest, AFileDeeperThanMaxPathIsCreatedAndReadBack) {
  test::TempDir dir;
  std::string path = dir.path();
  std::vector<std::string> folders;
  // Three names of 100 characters with their separators add 303 to the scratch path.
  // CreateDirectoryW makes one level per call, so the parents come first.
  for (int i = 0; i < 3; ++i) {
    path += "\\" + std::string(100, static_cast<char>('d' + i));
    ASSERT_TRUE(CreateDirectoryW(WidePath(path).c_str(), nullptr)) << path.size();
    folders.push_back(path);
  }
  path += "\\up.bin";
  // The scratch folder's removal takes short paths only: this test removes what it made.
  struct Remove {
    const std::string& file;
    const std::vector<std::string>& folders;
    // Declared after the path, the list and the scratch folder, this object is destroyed before
    // them, also when a later ASSERT leaves the test early.
    ~Remove() {
      DeleteFileW(WidePath(file).c_str());
      // Deepest first, because RemoveDirectoryW takes only an empty folder.
      for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        RemoveDirectoryW(WidePath(*f).c_str());
    }
  } remove{path, folders};
  ASSERT_GT(path.size(), 300u);
  const int out = LowCreate(path);
  ASSERT_GE(out, 0);
  EXPECT_EQ(LowWrite(out, "image", 5), 5);
  LowClose(out);
  const int in = LowOpen(path, kLowReadOnly);
  ASSERT_GE(in, 0);
  // Zeroed and larger than the 5 bytes read, so the text is terminated when it is made a string
  // below.
  char buf[8] = {};
  EXPECT_EQ(LowRead(in, buf, sizeof buf), 5);
  LowClose(in);
  EXPECT_EQ(std::string(buf), "image");
}

// Every call of the platform layer that takes a path, on a folder deeper than MAX_PATH.
TEST(WinPathTest, EveryFileCallTakesADeepFolder) {
  test::TempDir dir;
  const std::string top = dir.path() + "\\" + std::string(100, 'd');
  const std::string deep = top + "\\" + std::string(100, 'e') + "\\" + std::string(100, 'f');
  // The mixed case matters: the look-ups below ask for ".bin" and "up.bin" and must still return
  // "Up.BIN".
  const std::string file = deep + "\\Up.BIN";
  const std::string start = GetCurrentDir();
  struct Remove {
    const std::string &start, &file, &deep, &top;
    ~Remove() {
      // The process stands in the deep folder by the end of the test, and Windows does not remove
      // a current folder, so it moves back before the removal.
      SetCurrentDir(start);
      DeleteFileW(WidePath(file).c_str());
      // Climbs from the deepest folder to top and stops once the path is shorter than top, which
      // leaves the scratch folder itself alone.
      for (std::string f = deep; f.size() >= top.size(); f = FolderPart(f))
        RemoveDirectoryW(WidePath(f).c_str());
    }
  } remove{start, file, deep, top};
  ASSERT_TRUE(MakeDirectories(deep));
  ASSERT_GT(file.size(), 300u);
  const int out = LowCreate(file);
  ASSERT_GE(out, 0);
  EXPECT_EQ(LowWrite(out, "abc", 3), 3);
  LowClose(out);

  const std::optional<FileInfo> info = ReadFileInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, FileKind::kRegular);
  EXPECT_EQ(info->size, 3u);
  EXPECT_TRUE(FileModificationTime(file));
  ASSERT_TRUE(ReadFileInfo(deep));
  EXPECT_EQ(ReadFileInfo(deep)->kind, FileKind::kDirectory);
  // Cleared first, so that ENOENT can only come from the call below.
  errno = 0;
  EXPECT_FALSE(ReadFileInfo(deep + "\\none.bin"));
  EXPECT_EQ(errno, ENOENT);

  std::string error;
  const std::optional<FileDigest> digest = DigestFile(file, error);
  ASSERT_TRUE(digest) << error;
  // The SHA-256 of the three bytes "abc" written above.
  EXPECT_EQ(digest->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  EXPECT_EQ(FindFilesWithExtension(deep, ".bin"), std::vector<std::string>{"Up.BIN"});
  EXPECT_EQ(FindNameIgnoringCase(deep, "up.bin"), "Up.BIN");
  EXPECT_TRUE(CanReplaceFile(file));
  // A name that does not exist yet passes as well as an existing file.
  EXPECT_TRUE(CanReplaceFile(deep + "\\Bin.id"));
  // The probe leaves nothing behind.
  EXPECT_EQ(FindFilesWithExtension(deep, ""), std::vector<std::string>{"Up.BIN"});
  // The long form is for the system calls: a canonical path comes back without its prefix.
  const std::string canonical = CanonicalPath(file);
  EXPECT_EQ(canonical.rfind("\\\\?\\", 0), std::string::npos) << canonical;
  EXPECT_EQ(FileNamePart(canonical), "Up.BIN");

  ASSERT_TRUE(SetCurrentDir(deep));
  EXPECT_EQ(FileNamePart(GetCurrentDir()), std::string(100, 'f'));
  // The name is short, but it is resolved against a current folder that is itself past MAX_PATH.
  const int relative = LowOpen("Up.BIN", kLowReadOnly);
  EXPECT_GE(relative, 0);
  LowClose(relative);
}

}  // namespace
}  // namespace qv
