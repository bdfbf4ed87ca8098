// Paths past MAX_PATH reach the wide calls in the long form; shorter ones stay as given.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/low_file.h"
#include "platform/win_path.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

TEST(WinPathTest, OnlyPathsPastMaxPathTakeTheLongForm) {
  const std::string deep = std::string(150, 'a') + "\\" + std::string(150, 'b') + "\\x.bin";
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
    ~Remove() {
      DeleteFileW(WidePath(file).c_str());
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
  char buf[8] = {};
  EXPECT_EQ(LowRead(in, buf, sizeof buf), 5);
  LowClose(in);
  EXPECT_EQ(std::string(buf), "image");
}

}  // namespace
}  // namespace qv
