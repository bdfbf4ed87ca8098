// The image information dialog: the file choice through the prompt, the document's image
// path, and the thirteen lines of the sorted list.
#include "app/image_info/image_info_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <wx/listbox.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include "app/command_ids.h"
#include "app/translation.h"
#include "image/image_info.h"
#include "tests/app/windows/window_rig.h"
#include "workflow/messages.h"

namespace qv::test {
namespace {

// Sets a file's access and modification times to noon, local time, on the given day. Noon keeps
// the date clear of a shift at midnight, and tm_isdst of -1 leaves summer time to mktime. The
// fields of tm count years from 1900 and months from 0, so 2000, 5, 17 becomes 100, 4, 17. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void SetFileDate(const std::string& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(ImageInfoDlgTest, FileChoiceDecidesThePathAndWhetherTheDialogShows) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // relative to the scratch folder; nullopt: cancelled
    Bytes content;
    bool passes;
    std::vector<std::string> messages;
  };
  // 120 + 1 + 120 + 1 + 120 + 4 makes 366 characters. The length is spread over folders because
  // file systems commonly limit a single name to 255.
  const std::string longName =
      std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f') + ".BIN";
  const Case cases[] = {
      {"cancelled", std::nullopt, {}, false, {}},
      {"no header", "plain.bin", Bytes(4096, 0x11), false, {kMsgFileAccessError}},
      {"valid, upper case", "UP.BIN", ImageFor({0x01, 0x20}), true, {}},
      {"a path longer than 259 characters", longName, ImageFor({0x01, 0x20}), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    // A path from before, to show that cancelling the choice clears it and does not keep the
    // earlier image.
    rig.shell.imagePath = "earlier.bin";
    std::optional<std::string> path;
    if (c.file) {
      // The folder part up to and including the last slash. Without a slash rfind gives npos,
      // which wraps to 0 when 1 is added, so the part is empty and the scratch folder itself is
      // named.
      const std::string dirs = rig.dir.File(c.file->substr(0, c.file->rfind('/') + 1));
      std::error_code error;
      std::filesystem::create_directories(dirs, error);
      ASSERT_FALSE(error) << error.message();
      path = rig.dir.Write(*c.file, c.content);
      // The comparison counts as 1 or 0: the long case must exceed 259 characters, and the short
      // ones merely must not be empty.
      ASSERT_GT(path->size(), 259u * (c.file->size() > 259));
    }
    rig.prompt.QueueFile(path);
    CImageInfoDlg dlg(rig.shell.imagePath, kDefaultKeyword);
    EXPECT_EQ(dlg.OnInitDialog(), c.passes);
    // The title and the filter ("*.bin" in either case, and all files) from the catalogue.
    EXPECT_EQ(rig.prompt.FileFilters(), std::vector<std::string>{Tx(kOpenFilter)});
    EXPECT_EQ(rig.prompt.FileTitles(), std::vector<std::string>{Tx(kPromptOpen)});
    EXPECT_EQ(rig.prompt.Texts(), c.messages);
    // The chosen path is kept even when the file is rejected for having no header; only the
    // cancelled choice leaves it empty.
    EXPECT_EQ(rig.shell.imagePath, path.value_or(""));
    EXPECT_EQ(dlg.m_list->GetCount(), c.passes ? kInfoLineCount : 0u);
  }
}

// The expected lines are built from the same identity record that went into the image, then sorted
// as the dialog sorts them. A few fixed lines below check the sorting and the formatting
// independently of those helpers.
TEST(ImageInfoDlgTest, ListsTheThirteenFieldsSortedOnePerLine) {
  WorkflowRig rig;
  IdentityRecord rec = DeviceRecord({0x01, 0x20});
  const std::string path = rig.dir.Write("a.bin", MakeImage(rec, 2048, 0));
  // Set after the file is written, since writing would move the modification time to now.
  SetFileDate(path, 2000, 5, 17);
  rig.prompt.QueueFile(path);
  CImageInfoDlg dlg(rig.shell.imagePath, kDefaultKeyword);
  ASSERT_TRUE(dlg.OnInitDialog());
  const std::vector<std::string> expected = SortInfoLines(ImageInfoLines(rec, "2000, 05, 17"));
  ASSERT_EQ(dlg.m_list->GetCount(), expected.size());
  for (unsigned i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(dlg.LineText(i), expected[i]) << "the text keeps its line feed";
    // Drops the last character, the line feed, which the stored line has and the drawn one does
    // not.
    std::string shown = expected[i].substr(0, expected[i].size() - 1);
    EXPECT_EQ(dlg.m_list->GetString(i).ToStdString(), shown) << "drawn as one line";
  }
  EXPECT_EQ(dlg.m_list->GetString(0).ToStdString().rfind("Board Code : ", 0), 0u);
  EXPECT_EQ(dlg.m_list->GetString(1).ToStdString(), "Code Segment : 1000");
  EXPECT_EQ(dlg.m_list->GetString(2).ToStdString(), "Code Size : 256");
  // The last of the thirteen lines: the version bytes 01 20 appear as 0120, followed by the file's
  // date.
  EXPECT_EQ(dlg.LineText(12), "Version : 0120  2000, 05, 17\n");
}

TEST(ImageInfoDlgTest, DoModalShowsOnlyAfterAPassingInitialisation) {
  struct Case {
    const char* name;
    bool chooseValid;
    int answer;  // what the shown dialog ends with
    int expected;
    int shown;
  };
  const Case cases[] = {
      {"OK", true, wxID_OK, wxID_OK, 1},
      {"Annulla", true, wxID_CANCEL, wxID_CANCEL, 1},
      {"file choice cancelled", false, wxID_OK, wxID_CANCEL, 0},
  };
  // In the last case no file is queued, so the choice counts as cancelled. The hook would answer
  // OK, but the dialog is not shown, and DoModal returns cancel by itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    rig.AnswerModals([&](wxDialog&) { return c.answer; });
    const std::string path = rig.dir.Write("a.bin", ImageFor({0x01, 0x20}));
    if (c.chooseValid) rig.prompt.QueueFile(path);
    CImageInfoDlg dlg(rig.shell.imagePath, kDefaultKeyword);
    EXPECT_EQ(dlg.DoModal(), c.expected);
    EXPECT_EQ(rig.modalsRun, c.shown);
    // Annulla ends the dialog but does not undo the choice: the path stays set, as it does after
    // OK.
    EXPECT_EQ(rig.shell.imagePath, c.chooseValid ? path : "");
  }
}

}  // namespace
}  // namespace qv::test
