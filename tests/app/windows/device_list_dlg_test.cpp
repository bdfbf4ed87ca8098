// The device list dialog: the search and catalogue on opening, the walk on each selection,
// the image chosen by hand, and the messages and OK button of each way out.
#include "app/device_list/device_list_dlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <optional>

#include "app/session_texts.h"
#include "app/translation.h"
#include "tests/app/windows/window_rig.h"
#include "tests/support/file_text.h"
#include "tests/support/state_home.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"

namespace qv::test {
namespace {

// Looks the button up again on each call, so the answer is its state at that moment and not one
// remembered from the opening.
bool OkEnabled(CDeviceListDlg& dlg) { return dlg.FindWindow(wxID_OK)->IsEnabled(); }

TEST(DeviceListDlgTest, OpeningPairsTheFirstDeviceWithTheFirstSuitingImage) {
  struct Image {
    const char* name;
    Bytes bytes;
  };
  struct Case {
    const char* name;
    std::vector<Image> images;
    bool binIdIsAFolder;  // "Bin.id" cannot be created
    // nullptr leaves the version unchecked, as when both images suit: it would be 0300 or 0310
    // depending on which came first. An empty string is still checked and means the field must be
    // blank.
    const char* upgradeVersion;
    // Must hold at least one entry, because the first one also decides the OK button: an empty
    // first entry means no match and a disabled button.
    std::vector<std::string> chosenAmong;  // the image path is one of these, "" for none
    std::vector<std::string> messages;
  };
  // Versions are two bytes shown as four digits: an image built with 0x03, 0x10 must read "0310",
  // and the device's 0x02, 0x01 must read "0201".
  const Case cases[] = {
      {"only b.bin suits",
       {{"a.bin", ImageFor({0x03, 0x00}, kOtherBoard)}, {"b.bin", ImageFor({0x03, 0x10})}},
       false,
       "0310",
       {"b.bin"},
       {}},
      {"both suit: the first listed",
       {{"a.bin", ImageFor({0x03, 0x00})}, {"b.bin", ImageFor({0x03, 0x10})}},
       false,
       nullptr,
       {"a.bin", "b.bin"},
       {}},
      {"a file without a header is skipped silently",
       {{"junk.bin", Bytes(3000, 0x11)}, {"good.BIN", ImageFor({0x03, 0x20})}},
       false,
       "0320",
       {"good.BIN"},
       {}},
      {"no image", {}, false, "None", {""}, {}},
      {"none suits", {{"a.bin", ImageFor({0x03, 0x00}, kOtherBoard)}}, false, "None", {""}, {}},
      {"catalogue not writable",
       {{"a.bin", ImageFor({0x03, 0x00})}},
       true,
       "",
       {""},
       {kMsgCatalogNotFound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    rig.AddDevice(kMacA, DeviceRecord({0x02, 0x01}));
    for (const Image& im : c.images) rig.dir.Write(im.name, im.bytes);
    // Nor can the user's cache: on Windows a catalogue that its folder cannot take goes
    // there (Linux tries the folder's own and fails).
    std::optional<ScopedCacheHome> noCache;
    // A folder already sitting under the catalogue's name makes creating the file fail. The cache
    // override is held in the optional declared outside this block so that it still applies when
    // the dialog opens.
    if (c.binIdIsAFolder) {
      ASSERT_EQ(::mkdir(rig.dir.File("Bin.id").c_str(), 0755), 0);
      // The cache home is a plain file, so nothing can be created beneath it.
      noCache.emplace(rig.dir.WriteText("not-a-folder", "x"));
    }
    // The stale values are planted so that the checks prove the opening overwrites them. Where
    // nothing suits, the path has to be cleared to "", not merely left alone.
    rig.shell.imagePath = "stale.bin";
    CDeviceListDlg dlg(rig.shell);
    dlg.selectedDevice = "stale";
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(rig.prompt.Texts(), c.messages);
    ASSERT_EQ(dlg.m_listDevices->GetCount(), 1u);
    EXPECT_EQ(dlg.m_listDevices->GetSelection(), 0);
    EXPECT_EQ(dlg.selectedDevice, "ZK000010");
    EXPECT_EQ(dlg.m_editDevice->GetValue(), "ZK000010");
    EXPECT_EQ(dlg.m_currentVersion, "0201");
    EXPECT_EQ(wxStaticCast(dlg.FindWindow(1009), wxTextCtrl)->GetValue(), "0201");
    const bool match = !c.chosenAmong[0].empty();
    EXPECT_EQ(OkEnabled(dlg), match);
    EXPECT_NE(std::find(c.chosenAmong.begin(), c.chosenAmong.end(), rig.shell.imagePath),
              c.chosenAmong.end())
        << rig.shell.imagePath;
    if (c.upgradeVersion) {
      EXPECT_EQ(dlg.m_upgradeVersion, c.upgradeVersion);
      EXPECT_EQ(wxStaticCast(dlg.FindWindow(1010), wxTextCtrl)->GetValue(), c.upgradeVersion);
    }
    // The name test keeps out the junk.bin case, which also has two images. Both files are
    // expected in the catalogue even when a.bin is for another board.
    if (c.images.size() == 2 && c.images[0].name == std::string("a.bin")) {
      // The first entry of the catalogue is the one chosen when both suit.
      const std::string text = Slurp(rig.dir.File("Bin.id"));
      // An entry is a colon, the name and CRLF, here 1 + 5 + 2 = 8 bytes, so two make 16. Only the
      // size is compared, since either file may be listed first.
      EXPECT_EQ(text.size(), std::string(":a.bin\r\n:b.bin\r\n").size());
      if (c.chosenAmong.size() == 2) {
        // Skips the colon and takes the five characters of the first name.
        EXPECT_EQ(text.substr(1, 5), rig.shell.imagePath);
      }
    }
    if (c.images.empty()) {
      // An empty folder still gets a catalogue, with a single entry and no line end. No such file
      // exists there, so the version stays "None" and OK disabled.
      EXPECT_EQ(Slurp(rig.dir.File("Bin.id")), ":Brannek.bin");
    }
  }
}

// No case writes an image, so OK must stay disabled even when 70 devices are listed.
TEST(DeviceListDlgTest, TheSearchFillsTheListOrReportsItsFailure) {
  struct Case {
    const char* name;
    int devices;
    bool broadcastFails;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"nobody answers", 0, false, {}},
      {"the broadcast fails", 3, true, {kMsgBroadcastError}},
      {"more than 64 devices", 70, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    for (int i = 0; i < c.devices; ++i) {
      MacAddress mac = kMacA;
      // The index becomes the last address byte, which keeps the 70 addresses distinct; a count
      // above 256 would repeat them.
      mac[5] = static_cast<uint8_t>(i);
      // Spread out, as real answers are: the port holds 64 frames at a time.
      rig.AddDevice(mac, DeviceRecord()).faults().latencyMs = 10u * i;
    }
    // Three devices are present in this case, so the empty list must come from the failed
    // broadcast and not from an empty wire.
    if (c.broadcastFails) rig.wire.wire.FailNextSends(1000);
    CDeviceListDlg dlg(rig.shell);
    EXPECT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(rig.prompt.Texts(), c.messages);
    EXPECT_EQ(dlg.m_listDevices->GetCount(), c.broadcastFails ? 0u : unsigned(c.devices));
    EXPECT_FALSE(OkEnabled(dlg));
    if (c.devices == 0 || c.broadcastFails) {
      EXPECT_EQ(dlg.selectedDevice, "");
    }
  }
}

TEST(DeviceListDlgTest, ASilentDeviceDisablesOkAfterAMatch) {
  WorkflowRig rig;
  // Version 0100 differs from the default record's 0201, so the later check can tell whether the
  // fields were refreshed from this device.
  EmulatedDevice& silent = rig.AddDevice(kMacA, DeviceRecord({0x01, 0x00}));
  rig.AddDevice(kMacC, DeviceRecord());
  rig.dir.Write("a.bin", ImageFor({0x03, 0x00}));
  CDeviceListDlg dlg(rig.shell);
  dlg.OnInitDialog();
  // The device added second is listed first. The rest of the test relies on this: index 0 answers
  // and gives the match, index 1 is the one that falls silent.
  ASSERT_EQ(dlg.m_listDevices->GetString(0), "ZK000002");
  ASSERT_TRUE(OkEnabled(dlg));
  const std::string matched = rig.shell.imagePath;
  silent.faults().silentPhases = PhaseBit(Phase::kIdentify);
  const uint32_t before = rig.wire.clock.TickCount();
  dlg.m_listDevices->SetSelection(1);
  // Setting the selection from code emits no event in wxWidgets, so the handler has to be called
  // by hand.
  dlg.OnSelchangeDevices();
  EXPECT_EQ(rig.prompt.Texts(), std::vector<std::string>{kMsgAccessTargetError});
  EXPECT_FALSE(OkEnabled(dlg));
  EXPECT_EQ(dlg.selectedDevice, "ZK000010");
  EXPECT_EQ(dlg.m_currentVersion, "0201") << "the version fields keep their texts";
  EXPECT_EQ(rig.shell.imagePath, matched);
  EXPECT_GE(rig.wire.clock.TickCount() - before, 50000u) << "about a minute of queries";
}

TEST(DeviceListDlgTest, FilesChecksTheChosenImageAgainstTheDevice) {
  struct Case {
    const char* name;
    bool withDevice;
    const char* file;  // nullptr: the file choice is cancelled
    Bytes content;
    // Returned for whichever modal dialog opens after the file choice; wxID_CANCEL must leave even
    // a suitable image unaccepted.
    int infoAnswer;
    bool okAfter;
    const char* upgradeVersion;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"suits", true, "hand.bin", ImageFor({0x04, 0x00}), wxID_OK, true, "0400", {}},
      {"file choice cancelled", true, nullptr, {}, wxID_OK, false, "None", {}},
      {"Annulla", true, "hand.bin", ImageFor({0x04, 0x00}), wxID_CANCEL, false, "None", {}},
      {"another board",
       true,
       "hand.bin",
       ImageFor({0x04, 0x00}, kOtherBoard),
       wxID_OK,
       false,
       "None",
       {kMsgHwTypesMismatch}},
      {"no header",
       true,
       "hand.bin",
       Bytes(2000, 0x11),
       wxID_OK,
       false,
       "None",
       {kMsgFileAccessError}},
      {"empty list",
       false,
       "hand.bin",
       ImageFor({0x04, 0x00}),
       wxID_OK,
       false,
       "",
       {kMsgAccessTargetError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    if (c.withDevice) rig.AddDevice(kMacA, DeviceRecord());
    rig.AnswerModals([&](wxDialog&) { return c.infoAnswer; });
    CDeviceListDlg dlg(rig.shell);
    dlg.OnInitDialog();  // no image in the folder yet: "None"
    std::optional<std::string> path;
    // Written only after the opening, so the dialog starts from "None" and a match can come from
    // OnFiles alone.
    if (c.file) path = rig.dir.Write(c.file, c.content);
    rig.prompt.QueueFile(path);
    ASSERT_EQ(::chdir("/"), 0);  // where a file dialog may leave the process
    const uint32_t before = rig.wire.clock.TickCount();
    dlg.OnFiles();
    EXPECT_EQ(rig.prompt.Texts(), c.messages);
    EXPECT_EQ(OkEnabled(dlg), c.okAfter);
    // The empty list expects "" rather than "None", because with no device selected no image was
    // looked for.
    EXPECT_EQ(dlg.m_upgradeVersion, c.upgradeVersion);
    // The chosen path is kept even when the image is refused or the information dialog cancelled;
    // only a cancelled file choice leaves it empty. The path alone therefore does not show
    // acceptance, the OK button does.
    EXPECT_EQ(rig.shell.imagePath, path.value_or(""));
    char cwd[4096];
    // OnFiles must bring the process back to the image folder, however the choice ended.
    EXPECT_PRED2(SameFile, std::string(::getcwd(cwd, sizeof cwd)), rig.dir.path());
    if (!c.withDevice) {
      // With nobody to query, the access error must not cost the long wait a silent device does.
      EXPECT_LT(rig.wire.clock.TickCount() - before, 1000u) << "at once";
    }
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A device the history last left half-written carries the mark in the list; the name it
// stands for stays the device's own.
TEST(DeviceListDlgTest, MarksADeviceTheHistoryLeftHalfWritten) {
  WorkflowRig rig;
  MacAddress other = kMacA;
  other[5] = 0x11;
  rig.AddDevice(kMacA, DeviceRecord());
  // Answers 20 ms later than the first; the checks below count on kMacA at index 0 and this one at
  // index 1.
  rig.AddDevice(other, DeviceRecord()).faults().latencyMs = 20;
  HistoryEntry started;
  started.record.started = std::chrono::system_clock::time_point(
      std::chrono::seconds(IsoTimeSeconds("2026-12-19T03:02:00+00:00").value()));
  started.record.session = "s1";
  started.record.device = TargetDevice::MacToDeviceName(kMacA);
  started.record.mac = kMacA;
  started.line = RecordLine::kStarted;  // never ended: interrupted
  // On the wire the window is bound to: only such sessions decide.
  started.record.adapter = InterfaceNameFromAdapterName(rig.shell.Port().AdapterName());
  // The entry has to be in the history before the dialog opens, since the marks are checked right
  // after the opening.
  EXPECT_FALSE(rig.shell.history->Append(started));
  CDeviceListDlg dlg(rig.shell);
  EXPECT_TRUE(dlg.OnInitDialog());
  ASSERT_EQ(dlg.m_listDevices->GetCount(), 2u);
  const std::string name = TargetDevice::MacToDeviceName(kMacA);
  EXPECT_EQ(dlg.m_listDevices->GetString(0).utf8_string(), name + "  " + Tx(kHalfWrittenMark));
  EXPECT_EQ(dlg.m_listDevices->GetString(1).utf8_string(), TargetDevice::MacToDeviceName(other));
  // The listed text is the name, two spaces and the mark, so it cannot serve as the device's name;
  // the selection must hold the bare one.
  EXPECT_EQ(dlg.selectedDevice, name);
  EXPECT_TRUE(dlg.HalfWrittenBefore());
  // The answer follows the selection, not the list as a whole: moving to the unmarked device must
  // turn it false.
  dlg.m_listDevices->SetSelection(1);
  dlg.OnSelchangeDevices();
  EXPECT_FALSE(dlg.HalfWrittenBefore());
}

}  // namespace
}  // namespace qv::test
