// The LAN window on the virtual wire with emulated devices: its rows after the search,
// the checked ones upgraded at once with each row's bar and outcome, a refusal beside a done
// device, the history written through the shell, and an image picked by hand for a row.
#include "app/lan/lan_dlg.h"

#include <gtest/gtest.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/eventfilter.h>

#include "app/lan/lan_command.h"
#include "app/lan/lan_texts.h"
#include "app/session_texts.h"
#include "tests/app/windows/find_upgrade_rig.h"
#include "tests/app/windows/window_rig.h"
#include "workflow/messages.h"
#include "workflow/upgrade_plan.h"

namespace qv::test {
namespace {

const Bytes kBoard2 = {2, 2, 2, 2, 2, 2}, kBoard3 = {3, 3, 3, 3, 3, 3};

// A: a newer image; B: an older one; C: a newer image, but it refuses its second block.
class LanWindowTest : public ::testing::Test {
 protected:
  LanWindowTest() {
    rig_.AddDevice(kMacA, DeviceRecord({0x01, 0x05}));
    rig_.AddDevice(kMacB, DeviceRecord({0x03, 0x00}, kBoard2));
    DeviceConfig c;
    c.mac = kMacC;
    c.identity = DeviceRecord({0x01, 0x05}, kBoard3);
    c.types = TypeAnswer::kType0000;
    c.faults.refuseWrite = BlockRefusal{1, 0x5};
    rig_.station.Add(c);
    rig_.dir.Write("a.bin", ImageFor({0x02, 0x01}, {1, 2, 3, 4, 5, 6}, 2048));
    rig_.dir.Write("b.bin", ImageFor({0x02, 0x00}, kBoard2));
    rig_.dir.Write("c.bin", ImageFor({0x02, 0x01}, kBoard3, 2048));
  }

  // The row of `mac` in the window.
  static size_t RowOf(const CLanDlg& dlg, const MacAddress& mac) {
    for (size_t i = 0; i < dlg.Rows().size(); ++i) {
      if (dlg.Rows()[i].record.mac == mac) return i;
    }
    ADD_FAILURE() << "no row for " << FormatMac(mac);
    return 0;
  }

  WorkflowRig rig_;
};

TEST_F(LanWindowTest, UpgradesTheCheckedRowsAndShowsEachOutcome) {
  bool ran = false;
  rig_.AnswerModals([&](wxDialog& d) {
    auto* dlg = wxDynamicCast(&d, CLanDlg);
    if (!dlg) return wxID_CANCEL;
    ran = true;
    const size_t a = RowOf(*dlg, kMacA), b = RowOf(*dlg, kMacB), c = RowOf(*dlg, kMacC);
    EXPECT_EQ(dlg->Rows().size(), 3u);
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColName), "ZK000010");
    EXPECT_EQ(dlg->RowTip(a).rfind("ZK000010  0a:4d:71:00:00:10\n", 0), 0u) << dlg->RowTip(a);
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColCurrent), "0105");
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColImage), "a.bin");
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColImageVersion), "0201");
    EXPECT_TRUE(dlg->m_list->GetToggleValue(a, CLanDlg::kColCheck));
    EXPECT_FALSE(dlg->m_list->GetToggleValue(b, CLanDlg::kColCheck)) << "older: unchecked";
    EXPECT_EQ(dlg->CellText(b, CLanDlg::kColWarning), kOlderMark);
    EXPECT_TRUE(dlg->m_list->GetToggleValue(c, CLanDlg::kColCheck));

    dlg->OnUpgrade();
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColStatus), "0105 -> 0201");
    EXPECT_EQ(dlg->CellText(a, CLanDlg::kColCurrent), "0201") << "as read back";
    EXPECT_EQ(dlg->CellText(c, CLanDlg::kColCurrent), "0105");
    EXPECT_EQ(dlg->BarPosition(a), 100);
    std::string failed = kMsgUpgradeFailed;
    for (char& ch : failed) {
      if (ch == '\n') ch = ' ';
    }
    // The whole status: the message, where and why it stopped (the command line's words, the
    // refused block counted from 1), and the half-written mark.
    const std::string whole =
        failed + " (while writing block 2 of 4: the device refused it with status 5) " +
        std::string(kHalfWrittenMark);
    EXPECT_EQ(dlg->CellText(c, CLanDlg::kColStatus), whole);
    EXPECT_EQ(dlg->CellText(b, CLanDlg::kColStatus), "") << "not run";
    EXPECT_TRUE(dlg->Rows()[a].ran && dlg->Rows()[c].ran && !dlg->Rows()[b].ran);
    EXPECT_FALSE(dlg->m_list->GetToggleValue(a, CLanDlg::kColCheck)) << "done: unchecked";
    EXPECT_TRUE(dlg->m_list->GetToggleValue(c, CLanDlg::kColCheck)) << "failed: to try again";

    // The run's sum, and the failed row selected with its whole status under the list.
    EXPECT_EQ(dlg->NoticeLine(), "1 aggiornato, 1 fallito");
    EXPECT_EQ(dlg->DetailLine(), dlg->CellText(c, CLanDlg::kColName) + ": " + whole);
    wxDataViewItemArray selected;
    dlg->m_list->GetSelections(selected);
    EXPECT_EQ(selected.size(), 1u);
    if (!selected.empty()) {
      EXPECT_EQ(dlg->m_list->ItemToRow(selected[0]), static_cast<int>(c));
    }
    // Every column shows its title whole, and its values whole where the window has room.
    for (unsigned col = 0; col < CLanDlg::kColumns; ++col) {
      wxDataViewColumn* column = dlg->m_list->GetColumn(col);
      SCOPED_TRACE(column->GetTitle().utf8_string());
      const int width = dlg->ColumnWidth(static_cast<CLanDlg::Column>(col));
      EXPECT_GE(width, dlg->TitleWidth(static_cast<CLanDlg::Column>(col)));
      if (col == CLanDlg::kColCheck || col == CLanDlg::kColProgress) continue;
      // A long status is cut there; it is whole under the list and in the tooltip.
      if (col == CLanDlg::kColStatus) {
        EXPECT_GT(width, dlg->m_list->GetTextExtent(dlg->CellText(a, CLanDlg::kColStatus)).x);
        EXPECT_NE(dlg->RowTip(c).find(whole), std::string::npos);
        continue;
      }
      for (unsigned row = 0; row < dlg->Rows().size(); ++row) {
        EXPECT_GT(width, dlg->m_list->GetTextExtent(dlg->m_list->GetTextValue(row, col)).x);
      }
    }
    return wxID_CANCEL;
  });
  LanCommand command;
  command.Run(rig_.shell);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(rig_.prompt.Texts().empty()) << "the outcomes are in the rows, not in boxes";
  EXPECT_EQ(rig_.shell.statuses,
            (std::vector<std::string>{kSearchingStatus, "",
                                      "Aggiornamento di ZK000002, ZK000010 in corso...", ""}));
  ASSERT_EQ(rig_.shell.Recorded().size(), 2u);
  for (const HistoryEntry& e : rig_.shell.Recorded()) {
    SCOPED_TRACE(e.record.device);
    const bool a = e.record.mac == kMacA;
    EXPECT_EQ(e.Outcome(), a ? "done" : "failed");
    EXPECT_EQ(Confirmed(e.record), a);
    EXPECT_EQ(e.HalfWritten(), !a);
    EXPECT_EQ(e.record.stop.phase, a ? TransferPhase::kStart : TransferPhase::kWriting);
  }
  // The window opened again remembers the device left half-written.
  CLanDlg again(rig_.shell);
  again.OnInitDialog();
  const size_t c = RowOf(again, kMacC);
  EXPECT_TRUE(again.Rows()[c].record.halfWrittenBefore);
  EXPECT_TRUE(again.Rows()[c].checked);
  EXPECT_EQ(again.CellText(c, CLanDlg::kColStatus), kHalfWrittenMark);
  EXPECT_EQ(again.CellText(RowOf(again, kMacA), CLanDlg::kColStatus), "");
}

// Where this PC's record cannot take their starts, the checked rows are not started (the
// shell has said why) and the window can run them once it can.
TEST_F(LanWindowTest, NoRowStartsWhereThisPCsRecordCannotTakeItsStart) {
  bool ran = false;
  rig_.AnswerModals([&](wxDialog& d) {
    auto* dlg = wxDynamicCast(&d, CLanDlg);
    if (!dlg) return wxID_CANCEL;
    ran = true;
    rig_.shell.mayStart = false;
    dlg->OnUpgrade();
    EXPECT_TRUE(rig_.wire.SentOf(CMD_START).empty());
    for (const LanRow& row : dlg->Rows()) EXPECT_FALSE(row.ran) << FormatMac(row.record.mac);
    rig_.shell.mayStart = true;
    dlg->OnUpgrade();
    EXPECT_EQ(dlg->CellText(RowOf(*dlg, kMacA), CLanDlg::kColStatus), "0105 -> 0201");
    return wxID_CANCEL;
  });
  LanCommand command;
  command.Run(rig_.shell);
  ASSERT_TRUE(ran);
}

// A close asked during the run is held, and the window stays after it with each row's
// outcome and the sum, until it is closed again.
TEST_F(LanWindowTest, AWindowClosedDuringTheRunKeepsItsOutcomes) {
  bool ran = false;
  rig_.AnswerModals([&](wxDialog& d) {
    auto* dlg = wxDynamicCast(&d, CLanDlg);
    if (!dlg) return wxID_CANCEL;
    ran = true;
    dlg->Show();
    // The first event the run services asks to close the window; a later one reads the
    // line under the list.
    std::string during;
    struct CloseOnce final : wxEventFilter {
      CLanDlg* dlg;
      std::string* during;
      const std::vector<std::string>* statuses;
      int seen = 0;
      int FilterEvent(wxEvent& event) override {
        // Only once the writes run (the main window's line says so).
        const bool writing = !statuses->empty() && statuses->back().rfind("Aggiornamento", 0) == 0;
        if (!writing || event.GetEventType() == wxEVT_CLOSE_WINDOW) return Event_Skip;
        if (seen++ == 0)
          dlg->Close();
        else if (during->empty())
          *during = dlg->NoticeLine();
        return Event_Skip;
      }
    } filter;
    filter.dlg = dlg;
    filter.during = &during;
    filter.statuses = &rig_.shell.statuses;
    wxEvtHandler::AddFilter(&filter);
    dlg->OnUpgrade();
    wxEvtHandler::RemoveFilter(&filter);
    EXPECT_EQ(during,
              "Scrittura di ZK000002, ZK000010 in corso: la finestra si potr\u00e0 chiudere al "
              "termine dell'aggiornamento.");
    EXPECT_TRUE(dlg->IsShown()) << "the outcomes stay in view";
    EXPECT_EQ(dlg->NoticeLine(), "1 aggiornato, 1 fallito");
    EXPECT_EQ(dlg->CellText(RowOf(*dlg, kMacA), CLanDlg::kColStatus), "0105 -> 0201");
    dlg->Hide();
    return wxID_CANCEL;
  });
  LanCommand command;
  command.Run(rig_.shell);
  EXPECT_TRUE(ran);
}

// On the screen it opens on, in the language of the run: every title whole, the warning
// whole, and the status column within the window, before and after a run; the ctest runs at
// 1024x768 in every language and at 150 % (GDK_DPI_SCALE=1.5) on 1280x1024 choose the screen.
TEST_F(LanWindowTest, TheWarningAndTheStatusStayWithinTheWindow) {
  // C's image with a long name, newer than c.bin.
  rig_.dir.Write("zk-router-firmware-release-candidate-0202.bin",
                 ImageFor({0x02, 0x02}, kBoard3, 2048));
  CLanDlg dlg(rig_.shell);
  dlg.OnInitDialog();
  dlg.Show();
  const auto check = [&dlg](const char* when) {
    SCOPED_TRACE(when);
    // Under a window manager the window is mapped, placed and sized a while after Show, and
    // the list's columns after it: the picture is read once it has stood still for 100 ms.
    wxRect last;
    wxSize lastList;
    for (int i = 0, still = 0; i < 400 && still < 20; ++i) {
      wxYield();
      wxMilliSleep(5);
      const wxRect now = dlg.GetScreenRect();
      const wxSize list(dlg.m_list->GetClientSize().x, dlg.m_list->GetColumn(0)->GetWidth());
      still = now == last && list == lastList && list.x > 0 && list.y > 0 ? still + 1 : 0;
      last = now;
      lastList = list;
    }
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect window = dlg.GetScreenRect();
    EXPECT_TRUE(area.Contains(window))
        << window.x << "," << window.y << " " << window.width << "x" << window.height << " on "
        << area.width << "x" << area.height;
    int right = 0;  // the status column's right edge, as the toolkit shows it
    for (unsigned col = 0; col < CLanDlg::kColumns; ++col) {
      wxDataViewColumn* column = dlg.m_list->GetColumn(col);
      SCOPED_TRACE(column->GetTitle().utf8_string());
      right += column->GetWidth();
      // The header's font: the list's in bold, and the button's padding beside it.
      wxClientDC dc(dlg.m_list);
      dc.SetFont(dlg.m_list->GetFont().Bold());
      EXPECT_GE(column->GetWidth(), dc.GetTextExtent(column->GetTitle()).x + 12)
          << "the title is cut";
    }
    EXPECT_LE(right, dlg.m_list->GetClientSize().x) << "the status column runs past the list";
    for (size_t row = 0; row < dlg.Rows().size(); ++row) {
      const wxString warning = wxString::FromUTF8(dlg.CellText(row, CLanDlg::kColWarning));
      EXPECT_GT(dlg.m_list->GetColumn(CLanDlg::kColWarning)->GetWidth(),
                dlg.m_list->GetTextExtent(warning).x);
    }
  };
  check("after the search");
  dlg.OnUpgrade();
  check("after the run");
  dlg.Hide();
}

// The segment window marks an image older exactly where the device list would ask before
// writing it (only when both versions are all digits), and checks a row where the list
// would write without asking.
TEST(LanOlderRuleTest, TheSegmentWindowAndTheDeviceListAgree) {
  struct Case {
    Bytes device, image;
    bool older;
  };
  const Case cases[] = {
      {{0x02, 0x01}, {0x01, 0x05}, true},  {{0x0A, 0x01}, {0x01, 0x05}, false},
      {{0x01, 0x05}, {0x0A, 0x01}, false}, {{0x02, 0x01}, {0x02, 0x01}, false},
      {{0x02, 0x01}, {0x03, 0x00}, false}, {{0x0B, 0x00}, {0x0A, 0x00}, false},
      {{0x10, 0x00}, {0x09, 0x99}, true},
  };
  for (const Case& c : cases) {
    const std::string device = TargetDevice::FormatHex(c.device.data(), 2);
    const std::string image = TargetDevice::FormatHex(c.image.data(), 2);
    SCOPED_TRACE(device + " -> " + image);
    EXPECT_EQ(NeedsOlderVersionQuestion(device, image), c.older);
    bool checked = false;
    {
      WorkflowRig rig;
      rig.AddDevice(kMacA, DeviceRecord(c.device));
      rig.dir.Write("up.bin", ImageFor(c.image));
      CLanDlg dlg(rig.shell);
      dlg.OnInitDialog();
      ASSERT_EQ(dlg.Rows().size(), 1u);
      EXPECT_EQ(dlg.CellText(0, CLanDlg::kColWarning), c.older ? kOlderMark : "");
      checked = dlg.Rows()[0].checked;
    }
    WorkflowRig rig;
    EmulatedDevice& emulated = rig.AddDevice(kMacA, DeviceRecord(c.device));
    rig.prompt.SetFallbackAnswer(PromptAnswer::kNo);
    const CommandRun run = FindAndUpgrade(rig, emulated, ImageFor(c.image));
    const bool asked = !run.messages.empty() && run.messages[0].text == kMsgOlderVersion;
    EXPECT_EQ(asked, c.older) << "the device list";
    // Checked where the list writes without asking, unless there is nothing to change.
    EXPECT_EQ(checked, !c.older && device != image);
  }
}

TEST_F(LanWindowTest, AnImagePickedByHandGoesToTheSelectedRowsItSuits) {
  CLanDlg dlg(rig_.shell);
  dlg.OnInitDialog();
  const size_t a = RowOf(dlg, kMacA), b = RowOf(dlg, kMacB);
  dlg.SetChecked(b, true);
  EXPECT_TRUE(dlg.Rows()[b].checked) << "an older image may still be chosen";
  const std::string newer = rig_.dir.Write("b4.bin", ImageFor({0x04, 0x00}, kBoard2));
  dlg.SelectRows({a, b});
  rig_.prompt.QueueFile(newer);
  rig_.AnswerModals([](wxDialog&) { return wxID_OK; });
  dlg.OnFiles();
  EXPECT_EQ(rig_.prompt.Texts(), std::vector<std::string>{kMsgHwTypesMismatch}) << "once, for A";
  EXPECT_EQ(dlg.CellText(b, CLanDlg::kColImage), "b4.bin");
  EXPECT_EQ(dlg.CellText(b, CLanDlg::kColImageVersion), "0400");
  EXPECT_EQ(dlg.CellText(b, CLanDlg::kColWarning), "");
  EXPECT_EQ(dlg.CellText(a, CLanDlg::kColImage), "a.bin") << "A keeps its own";
}

}  // namespace
}  // namespace qv::test
