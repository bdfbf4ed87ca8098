// This PC's record of its devices: what it decides by, and the folders and files it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/directory.h"
#include "platform/replace_file.h"
#include "platform/store_folder.h"
#include "tests/image/image_builders.h"
#include "tests/support/file_text.h"
#include "workflow/device_store.h"

namespace qv {
namespace {

constexpr MacAddress kMac{0x0a, 0x4d, 0x71, 0x00, 0x00, 0x01};
constexpr MacAddress kOther{0x0a, 0x4d, 0x71, 0x00, 0x00, 0x02};

HistoryEntry Entry(const MacAddress& mac, RecordLine line, const std::string& session) {
  HistoryEntry e;
  e.line = line;
  e.record.device = "ZK000001";
  e.record.mac = mac;
  e.record.session = session;
  e.record.outcome = UpgradeOutcome::kDone;
  e.record.began = true;
  e.record.started = std::chrono::system_clock::time_point(std::chrono::seconds(1797000000));
  return e;
}

// A started line alone is a device left half-written, for whoever reads the store next; its
// record outranks the user's history, which still decides for the devices it does not know.
TEST(DeviceStoreTest, AStartedLineAloneDecidesOverTheHistory) {
  test::TempDir dir;
  const DeviceStore store(dir.path());
  std::string why;
  ASSERT_TRUE(store.Record(Entry(kMac, RecordLine::kStarted, "s1"), why)) << why;
  struct stat st {};
  ASSERT_EQ(::stat(store.FileOf(kMac).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  const std::vector<HistoryEntry> history = {Entry(kMac, RecordLine::kFinal, "h1"),
                                             Entry(kOther, RecordLine::kFinal, "h2")};
  const std::vector<HistoryEntry> sessions = WithStoreSessions(store.Sessions(), history);
  const std::optional<HistoryEntry> mine = LastSessionOf(sessions, kMac);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->record.session, "s1");
  EXPECT_TRUE(mine->HalfWritten());
  const std::optional<HistoryEntry> other = LastSessionOf(sessions, kOther);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->record.session, "h2");

  // Its end replaces it whole.
  ASSERT_TRUE(store.Record(Entry(kMac, RecordLine::kFinal, "s1"), why)) << why;
  const std::optional<HistoryEntry> ended = LastSessionOf(store.Sessions(), kMac);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->HalfWritten());
}

// A store that refuses (read-only, not to trust) takes no line and leaves the last one.
TEST(DeviceStoreTest, ARefusingStoreTakesNoLine) {
  test::TempDir dir;
  std::string why;
  ASSERT_TRUE(DeviceStore(dir.path()).Record(Entry(kMac, RecordLine::kStarted, "s1"), why));
  const DeviceStore refusing(dir.path(), "read-only");
  EXPECT_FALSE(refusing.Record(Entry(kMac, RecordLine::kFinal, "s1"), why));
  EXPECT_EQ(why, "read-only");
  const std::optional<HistoryEntry> last = LastSessionOf(refusing.Sessions(), kMac);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->HalfWritten());
  EXPECT_TRUE(DeviceStore(dir.path(), "not to trust", false).Sessions().empty());
}

// A device's file is read only when it is the store's own: whatever line it holds, a link, a
// pipe (which must not hold the run either), a second name of a file, one every user can
// write, one of another user outside the folder's group, or one far too long is left out.
// Another member's file (its owner another user, its group the folder's) is read.
TEST(DeviceStoreTest, OnlyTheStoresOwnFilesAreRead) {
  const std::string line = HistoryLine(Entry(kMac, RecordLine::kStarted, "planted"));
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    bool needsRoot;
    bool read;
    std::function<bool(const std::string& file, const std::string& elsewhere)> plant;
  };
  const Case cases[] = {
      {"the store's own", false, true,
       [&](const std::string& file, const std::string&) {
         std::string why;
         return ReplaceWholeFile(file, line, FileAccess::kGroup, why);
       }},
      {"a link", false, false,
       [](const std::string& file, const std::string& elsewhere) {
         return ::symlink(elsewhere.c_str(), file.c_str()) == 0;
       }},
      {"a pipe", false, false,
       [](const std::string& file, const std::string&) {
         return ::mkfifo(file.c_str(), 0660) == 0;
       }},
      {"a second name", false, false,
       [](const std::string& file, const std::string& elsewhere) {
         return ::link(elsewhere.c_str(), file.c_str()) == 0;
       }},
      {"every user may write it", false, false,
       [&](const std::string& file, const std::string&) {
         std::string why;
         return ReplaceWholeFile(file, line, FileAccess::kGroup, why) &&
                ::chmod(file.c_str(), 0666) == 0;
       }},
      {"far too long", false, false,
       [&](const std::string& file, const std::string&) {
         std::string why;
         return ReplaceWholeFile(file, line + std::string(70000, ' '), FileAccess::kGroup, why);
       }},
      {"another user's, of another group", true, false,
       [&](const std::string& file, const std::string&) {
         std::string why;
         return ReplaceWholeFile(file, line, FileAccess::kGroup, why) &&
                ::chown(file.c_str(), 65534, 65534) == 0;
       }},
      {"another member's", true, true,
       [&](const std::string& file, const std::string&) {
         std::string why;
         struct stat folder {};
         return ReplaceWholeFile(file, line, FileAccess::kGroup, why) &&
                ::stat(FolderPart(file).c_str(), &folder) == 0 &&
                ::chown(file.c_str(), 65534, folder.st_gid) == 0;
       }},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.name);
    test::TempDir dir, other;
    const std::string elsewhere = other.WriteText("line.json", line);
    const DeviceStore store(dir.path());
    ASSERT_TRUE(c.plant(store.FileOf(kMac), elsewhere));
    const std::vector<HistoryEntry> sessions = store.Sessions();
    EXPECT_EQ(sessions.size(), c.read ? 1u : 0u);
    if (c.read && !sessions.empty()) {
      EXPECT_EQ(sessions[0].record.session, "planted");
    }
  }
}

// The look before a run writes a file as large as a line and takes it away again; a folder
// that is not there says which.
TEST(DeviceStoreTest, ALookAtTheStoreLeavesNothingBehind) {
  test::TempDir dir;
  std::string why;
  EXPECT_TRUE(DeviceStore(dir.path()).CanRecord(why)) << why;
  EXPECT_TRUE(FindFilesWithExtension(dir.path(), "").empty());
  EXPECT_FALSE(DeviceStore(dir.File("gone")).CanRecord(why));
  EXPECT_NE(why.find(dir.File("gone")), std::string::npos) << why;
  EXPECT_FALSE(DeviceStore(dir.path(), "read-only").CanRecord(why));
  EXPECT_EQ(why, "read-only");
}

TEST(DeviceStoreTest, TheFolderIsRefusedWhenItIsNotToTrust) {
  test::TempDir dir;
  const std::string real = dir.path() + "/real";
  std::string why;
  EXPECT_EQ(OpenStoreFolder(real, false, "", why), StoreState::kUnreachable);
  ASSERT_EQ(OpenStoreFolder(real, true, "", why), StoreState::kOpen) << why;
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(st.st_mode & 07777, 0700u);  // no such group
  }
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(OpenStoreFolder(link, true, "", why), StoreState::kRefused);
  EXPECT_NE(why.find("is not a folder"), std::string::npos) << why;
  ASSERT_EQ(::chmod(real.c_str(), 0777), 0);
  EXPECT_EQ(OpenStoreFolder(real, false, "", why), StoreState::kRefused);
  if (::geteuid() != 0) {
    EXPECT_NE(why.find("is not root's"), std::string::npos) << why;
  } else {
    EXPECT_NE(why.find("every user"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace qv
