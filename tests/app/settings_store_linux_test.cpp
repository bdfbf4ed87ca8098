// The window's settings file (its recent files' list) is the user's alone, and a link
// planted in its place is replaced, never written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filehistory.h>

#include "app/settings_store.h"
#include "tests/image/image_builders.h"
#include "tests/support/file_text.h"

namespace qv {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_mode & 07777;
}

TEST(SettingsStoreTest, TheRecentListIsPrivateAndALinkThereIsReplaced) {
  test::TempDir dir;
  const mode_t savedMask = ::umask(022);
  const std::string victim = dir.WriteText("victim", "[theirs]\nkey=value\n");
  const std::string file = dir.File(".Veltra Quorvel");
  ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);
  {
    std::unique_ptr<wxConfigBase> store = MakeSettingsStore("Veltra Quorvel", "", file);
    wxFileHistory history;
    history.Load(*store);
    EXPECT_EQ(history.GetCount(), 0u) << "the link's target was read";
    history.AddFileToHistory("/srv/images/veltra-r100-0201.bin");
    history.Save(*store);
  }  // the store writes when it goes
  EXPECT_EQ(test::Slurp(victim), "[theirs]\nkey=value\n");
  EXPECT_EQ(ModeOf(file), 0600u);

  // A list an older version left as 0644 is made private at the next save, and read back.
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  {
    std::unique_ptr<wxConfigBase> store = MakeSettingsStore("Veltra Quorvel", "", file);
    wxFileHistory history;
    history.Load(*store);
    ASSERT_EQ(history.GetCount(), 1u);
    EXPECT_EQ(history.GetHistoryFile(0), "/srv/images/veltra-r100-0201.bin");
    history.Save(*store);
    EXPECT_TRUE(store->Flush());
  }
  EXPECT_EQ(ModeOf(file), 0600u);
  ::umask(savedMask);
}

}  // namespace
}  // namespace qv
