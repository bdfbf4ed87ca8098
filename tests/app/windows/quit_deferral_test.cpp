// Every way of ending the program while the find-and-upgrade command runs: refused and held
// during the writes and the device list's waits, carried out once the command has ended;
// and the windows painted while the GUI thread waits on a silent device.
#include "app/quit_deferral.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/statusbr.h>

#include <string>

#include "app/main_frame.h"
#include "app/progress/progress_dlg.h"
#include "tests/app/windows/end_signal.h"
#include "tests/app/windows/find_upgrade_rig.h"

namespace qv::test {
namespace {

// A top-level window standing in for the main window: it counts the close requests and exit
// commands that got through to it.
struct MainWindowStandIn {
  MainWindowStandIn() : frame(new wxFrame(nullptr, wxID_ANY, "main")) {
    frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      ++closes;
      if (vetoCloses) e.Veto();  // not skipped either way: the frame stays
    });
    frame->Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ++exits; }, wxID_EXIT);
  }
  ~MainWindowStandIn() {
    frame->Destroy();
    wxTheApp->ProcessIdle();  // gone before the test ends, with the handlers' `this`
  }
  bool Exit() {
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    return frame->ProcessWindowEvent(exit);
  }
  wxFrame* frame;
  int closes = 0;
  int exits = 0;
  bool vetoCloses = true;
};

bool QueryEndSessionVetoed() {
  wxCloseEvent query(wxEVT_QUERY_END_SESSION);
  query.SetCanVeto(true);
  query.SetEventObject(wxTheApp);
  wxTheApp->ProcessEvent(query);
  return query.GetVeto();
}

TEST(QuitDeferralTest, EveryWayOfEndingIsDeferredDuringTheWritesAndCarriedOutAfterTheBox) {
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  device.faults().latencyMs = 30;
  MainWindowStandIn main;
  CProgressDlg* progress = nullptr;
  bool mainClosed = true, progressClosed = true, sessionEndVetoed = false;
  std::string lineAfterClose, lineAtEnd;
  FindUpgradeObserver observer;
  observer.progressShown = [&](CProgressDlg& p) { progress = &p; };
  observer.passEnded = [&](int pass) {
    if (pass == 3) {
      mainClosed = main.frame->Close();
      lineAfterClose = progress->Notice();
      progressClosed = progress->Close();
      main.Exit();
      sessionEndVetoed = QueryEndSessionVetoed();
      RaiseEndSignal();  // held: the process goes on
    }
  };
  ObserverScope scope(rig, &observer);
  const int quitsBefore = QuitRequestsSeen();
  int quitsAtBox = -1;
  rig.prompt.OnMessage([&](const std::string&) {
    quitsAtBox = QuitRequestsSeen();
    lineAtEnd = progress->Notice();
  });
  const CommandRun run =
      FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}, {1, 2, 3, 4, 5, 6}, 4096));

  EXPECT_TRUE(run.flashed) << "the writes were never cut off";
  EXPECT_EQ(WithoutReadBack(rig.prompt.Texts()), std::vector<std::string>{kMsgUpgradeSucceeded});
  EXPECT_FALSE(mainClosed);
  EXPECT_FALSE(progressClosed);
  EXPECT_TRUE(sessionEndVetoed);
  EXPECT_EQ(main.closes, 0);
  EXPECT_EQ(main.exits, 0);
  EXPECT_EQ(lineAfterClose,
            "Scrittura di ZK000010 in corso: il programma si chiuder\u00e0 al termine "
            "dell'aggiornamento.");
  EXPECT_EQ(lineAtEnd, lineAfterClose) << "one line, kept";
  EXPECT_EQ(quitsAtBox, quitsBefore) << "nothing ends before the box is answered";
  EXPECT_EQ(QuitRequestsSeen(), quitsBefore + 1) << "the held requests end the program once";

  // Outside the command the same requests go through.
  EXPECT_FALSE(rig.command.upgradeBusy());
  main.frame->Close();
  main.Exit();
  EXPECT_EQ(main.closes, 1);
  EXPECT_EQ(main.exits, 1);
  // Windows answers the session's end by closing the top window, which here lets it.
  main.vetoCloses = false;
  EXPECT_FALSE(QueryEndSessionVetoed());
}

// A request during the device list's waits: a close of the list waits for the identity read;
// a signal during the first read ends the command before the list is shown, with nothing
// written (Linux; a window program of Windows gets no such signal).
TEST(QuitDeferralTest, TheDeviceListsWaitsDeferTheirRequests) {
  {
    SCOPED_TRACE("the list closed during a selection's read");
    WorkflowRig rig;
    rig.AddDevice(kMacC, DeviceRecord());
    EmulatedDevice& silent = rig.AddDevice(kMacA, DeviceRecord());
    bool closedDuringRead = true;
    int listener = -1;
    rig.AnswerModals([&](wxDialog& d) {
      auto* dlg = wxDynamicCast(&d, CDeviceListDlg);
      if (!dlg) return wxID_CANCEL;
      silent.faults().silentPhases = PhaseBit(Phase::kIdentify);
      listener = rig.wire.clock.OnAdvance([&, dlg](uint32_t) {
        rig.wire.clock.RemoveListener(listener);
        closedDuringRead = dlg->Close();
      });
      dlg->m_listDevices->SetSelection(1);
      dlg->OnSelchangeDevices();
      return wxID_CANCEL;
    });
    rig.command.Run(rig.shell);
    EXPECT_FALSE(closedDuringRead);
    EXPECT_EQ(rig.prompt.Texts(), std::vector<std::string>{kMsgAccessTargetError});
  }
}

TEST(QuitDeferralTest, ASignalDuringTheFirstReadEndsTheCommandWithNothingWritten) {
  WorkflowRig rig;
  rig.AddDevice(kMacA, DeviceRecord());
  rig.dir.Write("up.bin", ImageFor({0x03, 0x00}));
  rig.AnswerModals(ConfirmDeviceList);
  int listener = -1;
  bool raised = false;
  listener = rig.wire.clock.OnAdvance([&](uint32_t) {
    if (rig.wire.SentOf(CMD_IDENTIFY).size() < 4) return;  // past the three broadcasts
    rig.wire.clock.RemoveListener(listener);
    raised = RaiseEndSignal();
  });
  const int quitsBefore = QuitRequestsSeen();
  rig.command.Run(rig.shell);
  if (!raised) GTEST_SKIP() << "no end signal for a window program on this system";
  EXPECT_EQ(rig.modalsRun, 0) << "the list is never shown";
  EXPECT_TRUE(rig.wire.SentOf(CMD_START).empty());
  EXPECT_EQ(QuitRequestsSeen(), quitsBefore + 1);
}

// The status bar's clock goes on while the GUI thread waits a minute of time-outs for a
// device that does not answer.
TEST(QuitDeferralTest, TheClockTicksDuringASilentIdentityRead) {
  wxDocManager manager;
  auto* frame = new CMainFrame(&manager);
  frame->Show();
  int ticks = 0;
  frame->SetTimeSource([&ticks] { return "tick " + std::to_string(ticks++); });
  WorkflowRig rig;
  rig.AddDevice(kMacC, DeviceRecord());
  EmulatedDevice& silent = rig.AddDevice(kMacA, DeviceRecord());
  std::string before, during;
  rig.AnswerModals([&](wxDialog& d) {
    auto* dlg = wxDynamicCast(&d, CDeviceListDlg);
    if (!dlg) return wxID_CANCEL;
    silent.faults().silentPhases = PhaseBit(Phase::kIdentify);
    before = frame->GetStatusBar()->GetStatusText(frame->m_timePane).ToStdString();
    dlg->m_listDevices->SetSelection(1);
    dlg->OnSelchangeDevices();
    return wxID_CANCEL;
  });
  // The manual clock makes the minute pass at once; let real time pass with it, so that the
  // clock's one-second timer falls due during the read.
  rig.wire.clock.OnAdvance([](uint32_t now) {
    if (now % 100 == 0) wxMilliSleep(2);
  });
  rig.prompt.OnMessage([&](const std::string&) {
    during = frame->GetStatusBar()->GetStatusText(frame->m_timePane).ToStdString();
  });
  rig.command.Run(rig.shell);
  frame->Destroy();
  wxTheApp->ProcessIdle();  // gone before its document manager
  EXPECT_EQ(rig.prompt.Texts(), std::vector<std::string>{kMsgAccessTargetError});
  EXPECT_NE(during, before) << "the timer was serviced during the read";
}

}  // namespace
}  // namespace qv::test
