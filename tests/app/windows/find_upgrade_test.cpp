// The find-and-upgrade command: the dialog's answers, the version question, the outcome
// messages, the servicing of window events during the transfer and the forced repaints.
#include "app/find_upgrade/find_upgrade.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/device_list/device_list_dlg.h"
#include "app/progress/progress_dlg.h"
#include "app/session_texts.h"
#include "platform/device_lock.h"
#include "platform/packet_driver.h"
#include "tests/app/windows/find_upgrade_rig.h"
#include "tests/app/windows/wait_cursor.h"
#include "tests/app/windows/window_rig.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/upgrade_lock.h"

namespace qv::test {
namespace {

// Each case upgrades one emulated device to one image and compares the boxes shown, the start
// frame and the flash. The fallback answer is No in the rows that expect no question, so a
// question asked there by mistake would show up in the texts and also stop the upgrade.
TEST(FindUpgradeTest, AsksOnlyBeforeAnOlderAllDigitImage) {
  struct Case {
    Bytes device;
    Bytes image;
    bool asked;
    PromptAnswer answer;
    bool upgraded;
  };
  // Device 0201 against image 0105 is older, so the question comes and its answer decides: No ends
  // the run, Yes writes. The same version and the newer 0300 are written unasked. In the last row
  // 0A01 holds a letter, so the two versions are not compared and 0105 is written without a
  // question.
  const Case cases[] = {
      {{0x02, 0x01}, {0x01, 0x05}, true, PromptAnswer::kNo, false},
      {{0x02, 0x01}, {0x01, 0x05}, true, PromptAnswer::kYes, true},
      {{0x02, 0x01}, {0x02, 0x01}, false, PromptAnswer::kNo, true},
      {{0x02, 0x01}, {0x03, 0x00}, false, PromptAnswer::kNo, true},
      {{0x0A, 0x01}, {0x01, 0x05}, false, PromptAnswer::kNo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TargetDevice::FormatHex(c.device.data(), 2) + " -> " +
                 TargetDevice::FormatHex(c.image.data(), 2));
    WorkflowRig rig;
    EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord(c.device));
    rig.prompt.SetFallbackAnswer(c.answer);
    const CommandRun run = FindAndUpgrade(rig, device, ImageFor(c.image));
    // The expected boxes in their order: the question comes before any outcome. Answering No
    // leaves the question alone, and an unasked upgrade leaves the success box alone.
    std::vector<std::string> texts;
    if (c.asked) texts.push_back(kMsgOlderVersion);
    if (c.upgraded) texts.push_back(kMsgUpgradeSucceeded);
    // Fatal on a mismatch, because the checks below read messages[0] and take it for the question.
    ASSERT_EQ(WithoutReadBack(rig.prompt.Texts()), texts);
    if (c.asked) {
      EXPECT_EQ(run.messages[0].style.buttons, PromptButtons::kYesNo);
      EXPECT_EQ(run.messages[0].style.icon, PromptIcon::kExclamation);
    }
    EXPECT_EQ(run.started, c.upgraded) << "No sends nothing";
    EXPECT_EQ(run.flashed, c.upgraded);
    EXPECT_FALSE(rig.command.upgradeBusy());
  }
}

// A click on a device in the open list shows the wait cursor over the list until its handler
// returns: here the identity read of a silent device, which lasts about a minute.
TEST(FindUpgradeTest, ASelectionInTheOpenListShowsTheWaitCursor) {
  // Both devices answer the search, so the list has a row 1 to click. The flags start at the
  // values that fail the test, so a hook that did not run cannot pass for a good result.
  WorkflowRig rig;
  rig.AddDevice(kMacC, DeviceRecord());
  EmulatedDevice& silent = rig.AddDevice(kMacA, DeviceRecord());
  bool duringRead = false, whileOpen = true;
  // The box is raised from inside the click's handler, so the cursor is sampled here before that
  // handler returns. The hook looks at the application's top window, which the dialog hook below
  // sets to the list.
  rig.prompt.OnMessage(
      [&](const std::string&) { duringRead = WaitCursorOver(*wxTheApp->GetTopWindow()); });
  rig.AnswerModals([&](wxDialog& d) {
    auto* dlg = wxDynamicCast(&d, CDeviceListDlg);
    if (!dlg) return wxID_CANCEL;
    dlg->Show();
    wxTheApp->SetTopWindow(dlg);
    whileOpen = WaitCursorOver(*dlg);
    // Silenced only now, with the list already filled: the device had to answer the search to get
    // its row.
    silent.faults().silentPhases = PhaseBit(Phase::kIdentify);
    dlg->m_listDevices->SetSelection(1);
    // SetSelection changes the selection without sending an event, so the click is built by hand
    // and given to the list box, as the toolkit would do for a user.
    wxCommandEvent click(wxEVT_LISTBOX, dlg->m_listDevices->GetId());
    click.SetInt(1);
    click.SetEventObject(dlg->m_listDevices);
    dlg->m_listDevices->ProcessWindowEvent(click);
    // Undone before the hook returns, so that the application does not keep a pointer to a dialog
    // the command is about to finish with.
    wxTheApp->SetTopWindow(nullptr);
    dlg->Hide();
    return wxID_CANCEL;
  });
  rig.command.Run(rig.shell);
  EXPECT_EQ(rig.prompt.Texts(), std::vector<std::string>{kMsgAccessTargetError});
  EXPECT_FALSE(whileOpen) << "the open list shows the normal cursor";
  EXPECT_TRUE(duringRead);
  // The search said itself in the main window's status line, and the idle text came back.
  EXPECT_EQ(rig.shell.statuses, (std::vector<std::string>{kSearchingStatus, ""}));
}

// Each case runs a whole upgrade with one fault and expects exactly one box. The fault is put in
// when the progress window appears, so the search and the device list before it work normally in
// every case.
TEST(FindUpgradeTest, EndsWithTheOutcomeMessage) {
  struct Case {
    const char* name;
    std::function<void(WorkflowRig&, EmulatedDevice&)> fault;  // once the window is up
    const char* message;
    PromptIcon icon;
  };
  const Case cases[] = {
      {"success", nullptr, kMsgUpgradeSucceeded, PromptIcon::kInformation},
      {"a block refused",
       [](WorkflowRig&, EmulatedDevice& d) {
         // Blocks count from 0 here: the device takes the first block and refuses the second with
         // status 5.
         d.faults().refuseWrite = BlockRefusal{1, 5};
       },
       kMsgUpgradeFailed, PromptIcon::kExclamation},
      {"silent while writing",
       [](WorkflowRig&, EmulatedDevice& d) { d.faults().silentPhases = PhaseBit(Phase::kWrite); },
       kMsgUpgradeFailed, PromptIcon::kExclamation},
      {"the reset refused", [](WorkflowRig&, EmulatedDevice& d) { d.faults().refuseReset = 1; },
       kMsgUpgradeFailed, PromptIcon::kExclamation},
      {"a frame cannot be sent again",
       [](WorkflowRig& r, EmulatedDevice& d) {
         // The device is silent from the start phase on and sends fail as well, so the run ends
         // with the message about resending and not with the plain failure.
         d.faults().silentPhases = PhasesFrom(Phase::kStart);
         r.wire.wire.FailNextSends(100000);
       },
       kMsgResendFailed, PromptIcon::kExclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
    bool windowUp = false;
    FindUpgradeObserver observer;
    // The fresh window is checked before the fault is injected: shown, titled, and its bar at 0 of
    // 100. The success case has no fault, hence the test for null.
    observer.progressShown = [&](CProgressDlg& progress) {
      windowUp = progress.IsShown() && progress.GetTitle() == "Stato Aggiornamento";
      EXPECT_EQ(progress.m_progress->GetRange(), 100);
      EXPECT_EQ(progress.m_progress->GetValue(), 0);
      if (c.fault) c.fault(rig, device);
    };
    ObserverScope scope(rig, &observer);
    bool progressStillUp = false;
    // Runs while the outcome box is being raised, and searches the toolkit's list of top-level
    // windows by label, so it finds the progress window without holding a pointer to it.
    rig.prompt.OnMessage([&](const std::string&) {
      for (wxWindow* w : wxTopLevelWindows) {
        if (w->GetLabel() == "Stato Aggiornamento" && w->IsShown()) progressStillUp = true;
      }
    });
    // Leaves the scratch folder out of the picture first: the check of the current folder at the
    // end of the loop can then hold only if the process was moved to the image's folder after this
    // point.
    ASSERT_EQ(::chdir("/"), 0);
    FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}));
    EXPECT_TRUE(windowUp);
    ASSERT_EQ(rig.prompt.Messages().size(), 1u);
    EXPECT_EQ(WithoutReadBack({rig.prompt.Messages()[0].text})[0], c.message);
    EXPECT_EQ(EffectiveIcon(rig.prompt.Messages()[0].style), c.icon);
    EXPECT_TRUE(progressStillUp) << "the window stays until the box is dismissed";
    char cwd[4096];
    EXPECT_PRED2(SameFile, std::string(::getcwd(cwd, sizeof cwd)), rig.dir.path());
  }
}

// Every case gets as far as the device list and stops before a start frame. What differs is the
// reason, and whether the prompt has something to say about it: a cancelled dialog and a vanished
// image end without a box.
TEST(FindUpgradeTest, EndsQuietlyBeforeTheTransfer) {
  struct Case {
    const char* name;
    std::function<int(wxDialog&)> dialog;
    bool deleteImage;
    std::vector<std::string> messages;
    bool locked = false;         // another program holds the device, not writing it yet
    bool recordRefuses = false;  // this PC's record cannot take the start (the shell says so)
  };
  const Case cases[] = {
      {"dialog cancelled", [](wxDialog&) { return wxID_CANCEL; }, false, {}},
      {"no device selected",
       [](wxDialog& d) {
         // Confirmed first and cleared afterwards, so that OK comes back from the dialog with no
         // device chosen.
         ConfirmDeviceList(d);
         wxStaticCast(&d, CDeviceListDlg)->selectedDevice.clear();
         return wxID_OK;
       },
       false,
       {kMsgTargetNotSelected}},
      {"the image went away", ConfirmDeviceList, true, {}},
      {"another program holds the device",
       ConfirmDeviceList,
       false,
       {TargetDevice::MacToDeviceName(kMacA) + " is in use by another program (pid " +
        std::to_string(ThisProcessId()) + ")"},
       true},
      {"this PC's record cannot take the start", ConfirmDeviceList, false, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    rig.AddDevice(kMacA, DeviceRecord());
    rig.dir.Write("up.bin", ImageFor({0x03, 0x00}));
    rig.AnswerModals([&](wxDialog& d) {
      const int r = c.dialog(d);
      // Removed after the dialog has given its answer but before the command receives it: the
      // image is there while the list is open and gone when the command goes on.
      if (c.deleteImage) std::remove(rig.dir.File("up.bin").c_str());
      return r;
    });
    LockRefusal refusal;
    // The test itself plays the other program, which is why the expected message names this
    // process's own pid. The lock has to outlive the run below; it is released at the end of the
    // iteration, before the next case takes its turn.
    std::unique_ptr<DeviceLock> other =
        c.locked ? DeviceLocks::Current().Take(DeviceLockKey(kMacA), refusal) : nullptr;
    rig.shell.mayStart = !c.recordRefuses;
    rig.command.Run(rig.shell);
    EXPECT_EQ(rig.prompt.Texts(), c.messages);
    EXPECT_TRUE(rig.wire.SentOf(CMD_START).empty());
    EXPECT_FALSE(rig.command.upgradeBusy()) << "the command can run again at once";
    // One dialog in each case shows that the run ended after the list and not before it.
    EXPECT_EQ(rig.modalsRun, 1);
  }
}

// The observer follows the transfer pass by pass. Work posted at pass 3 tests that events are
// serviced while the transfer runs, and the passes that end in a repaint are collected to check
// their spacing.
TEST(FindUpgradeTest, ServicesWindowEventsAndRepaintsEveryTwelfthPass) {
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  device.faults().latencyMs = 60;  // idle passes between acknowledgements
  int passes = 0;
  int repaintsSeen = 0;
  std::vector<int> repaintedAfter;
  bool secondRunDuringTransfer = false;
  // Minus one cannot equal a count of quit requests, so the comparison fails if no box appears to
  // overwrite it.
  int quitsDuringTransfer = -1;
  FindUpgradeObserver observer;
  observer.passEnded = [&](int pass) {
    passes = pass;
    if (pass == 3) {
      // The menu's command again, and a quit request, both while the transfer runs.
      wxTheApp->CallAfter([&] {
        // Read before the second Run, to show that this event is handled while the upgrade is
        // under way. That Run must return without opening another device list, which the count of
        // dialogs confirms.
        secondRunDuringTransfer = rig.command.upgradeBusy();
        rig.command.Run(rig.shell);
        wxTheApp->ExitMainLoop();
      });
    }
  };
  // The shell's own repaint count is copied at each notice, so the observer's calls can be matched
  // with repaints the shell really received.
  observer.repainted = [&](int pass) {
    repaintedAfter.push_back(pass);
    repaintsSeen = rig.shell.repaints;
  };
  ObserverScope scope(rig, &observer);
  rig.prompt.OnMessage([&](const std::string&) { quitsDuringTransfer = QuitRequestsSeen(); });
  // The count runs on across the tests of the process, so only differences from this value mean
  // something. It is compared once when the outcome box appears, where it must be unchanged, and
  // once after the command, where it must be one higher.
  const int quitsBefore = QuitRequestsSeen();
  // 4096 bytes make 8 blocks, which together with the 60 ms latency gives the transfer enough
  // passes for several repaints.
  const Bytes image = ImageFor({0x03, 0x00}, {1, 2, 3, 4, 5, 6}, 4096);
  const CommandRun run = FindAndUpgrade(rig, device, image);

  EXPECT_TRUE(run.flashed);
  EXPECT_EQ(WithoutReadBack(rig.prompt.Texts()), std::vector<std::string>{kMsgUpgradeSucceeded});
  EXPECT_TRUE(secondRunDuringTransfer) << "the posted event was serviced by the loop";
  EXPECT_EQ(rig.modalsRun, 1) << "the second invocation did nothing";
  EXPECT_EQ(quitsDuringTransfer, quitsBefore) << "the quit waits for the upgrade";
  EXPECT_EQ(QuitRequestsSeen(), quitsBefore + 1) << "and takes effect after it";
  // Thirty-six passes mean at least three repaints, so the checks of the spacing cannot pass on an
  // empty list.
  ASSERT_GE(passes, 36);
  // Integer division drops an unfinished dozen: 40 passes would give 3 repaints, after passes 12,
  // 24 and 36.
  ASSERT_EQ(repaintedAfter.size(), static_cast<size_t>(passes / 12));
  for (size_t i = 0; i < repaintedAfter.size(); ++i) {
    EXPECT_EQ(repaintedAfter[i], static_cast<int>(12 * (i + 1)));
  }
  EXPECT_EQ(repaintsSeen, static_cast<int>(repaintedAfter.size()));
}

// Each session goes into the history through the shell, done or failed.
TEST(FindUpgradeTest, RecordsEachSessionInTheHistory) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "done");
    WorkflowRig rig;
    EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
    // The image below has 4 blocks and the second is refused, so the session fails after it has
    // begun writing and still has to be recorded.
    if (refuse) device.faults().refuseWrite = BlockRefusal{1, 0x5};
    const Bytes image = ImageFor({0x03, 0x00}, {1, 2, 3, 4, 5, 6}, 2048);
    FindAndUpgrade(rig, device, image);
    ASSERT_EQ(rig.shell.Recorded().size(), 1u);
    const HistoryEntry e = rig.shell.Recorded()[0];
    const UpgradeRecord& r = e.record;
    EXPECT_EQ(r.device, "ZK000010");
    EXPECT_EQ(FormatMac(r.mac), "0a:4d:71:00:00:10");
    EXPECT_EQ(r.versionBefore, "0201");
    EXPECT_EQ(r.imageVersion, "0300");
    EXPECT_PRED2(SameFile, r.imagePath, rig.dir.File("up.bin"));
    EXPECT_EQ(r.imageSize, image.size());
    EXPECT_EQ(e.Outcome(), refuse ? "failed" : "done");
    EXPECT_EQ(e.message, refuse ? kMsgUpgradeFailed : kMsgUpgradeSucceeded);
    // A failed session has no version read back, so the field stays empty and the record does not
    // count as confirmed.
    EXPECT_EQ(r.versionAfter, refuse ? std::nullopt : std::optional<std::string>("0300"));
    EXPECT_EQ(Confirmed(r), !refuse);
  }
}

// Events queued together are handled one a pass, not all in the pass that finds them.
TEST(FindUpgradeTest, ServicesOneQueuedEventAPass) {
  // Four events are posted together at the end of pass 2, and each notes the pass number current
  // when it is handled. That number changes at the end of a pass, so handlers sharing a pass note
  // the same value, while one event a pass gives a strictly rising row such as 2, 3, 4, 5.
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  device.faults().latencyMs = 60;
  int currentPass = 0;
  std::vector<int> handledIn;
  FindUpgradeObserver observer;
  observer.passEnded = [&](int pass) {
    currentPass = pass;
    if (pass == 2) {
      for (int i = 0; i < 4; ++i) wxTheApp->CallAfter([&] { handledIn.push_back(currentPass); });
    }
  };
  ObserverScope scope(rig, &observer);
  const CommandRun run =
      FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}, {1, 2, 3, 4, 5, 6}, 4096));
  EXPECT_TRUE(run.flashed);
  // All four must have been handled before the command returned; the comparison below would
  // otherwise pass on a shorter list.
  ASSERT_EQ(handledIn.size(), 4u);
  for (size_t i = 1; i < handledIn.size(); ++i) {
    EXPECT_GT(handledIn[i], handledIn[i - 1]) << "event " << i << " shared a pass";
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// After the reset the identity is read again: the box names the version the device runs.
TEST(FindUpgradeTest, ConfirmsTheVersionAfterTheReset) {
  // All three cases write the image successfully and differ in who answers the identity read after
  // the reset. The success wording alone is not enough for the information icon: a missing answer
  // or another version turns it into an exclamation.
  struct Case {
    const char* name;
    bool answers;      // the device answers the read-back
    Bytes otherAfter;  // a version other than the image's answers it (empty: the image's)
    std::string text;
    PromptIcon icon;
  };
  const Case cases[] = {
      {"confirmed",
       true,
       {},
       "Aggiornamento riuscito !\nZK000010: 0201 -> 0300",
       PromptIcon::kInformation},
      {"another version",
       true,
       {0x04, 0x00},
       "Attenzione: dopo il riavvio ZK000010 esegue la versione 0400, non la 0300 "
       "dell'immagine.\nZK000010: 0201 -> 0400",
       PromptIcon::kExclamation},
      {"no answer",
       false,
       {},
       "Aggiornamento riuscito !\nZK000010 non ha risposto dopo il riavvio: la nuova versione "
       "0300 non \u00e8 confermata.",
       PromptIcon::kExclamation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowRig rig;
    EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
    // A second station at the same address answers only identity queries once the upgrade
    // runs: the device as it comes back with another version.
    EmulatedDevice* other = nullptr;
    if (!c.otherAfter.empty()) {
      other = &rig.AddDevice(kMacA, DeviceRecord(c.otherAfter));
      // Silent in every phase until the progress window is up, so that the version before the
      // upgrade comes from the first station, 0201.
      other->faults().silentPhases = 0xFF;
    }
    std::string statusBehindBox;
    FindUpgradeObserver observer;
    CProgressDlg* shown = nullptr;
    observer.progressShown = [&](CProgressDlg& progress) {
      shown = &progress;
      // The first station stops answering identity queries but still takes the start, the blocks
      // and the reset, so the flash holds the image in every case. Where there is a second
      // station, it is opened here to the phases before the start, and the read-back gets its
      // 0400.
      if (!c.answers || other) device.faults().silentPhases = PhaseBit(Phase::kIdentify);
      if (other) other->faults().silentPhases = PhasesFrom(Phase::kStart);
    };
    ObserverScope scope(rig, &observer);
    // Depends on progressShown having set the pointer: the run's single box comes after the
    // progress window is up.
    rig.prompt.OnMessage([&](const std::string&) { statusBehindBox = shown->m_strStatus; });
    const CommandRun run = FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}));
    EXPECT_TRUE(run.flashed);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].text, c.text);
    EXPECT_EQ(EffectiveIcon(run.messages[0].style), c.icon);
    // The read-back's line is gone: behind the box the window shows the phase it ended in.
    EXPECT_EQ(statusBehindBox, "Aggiornamento riuscito");
  }
}

// While a send is refused for a link reason the progress window says so, and the line goes
// when the link is back.
TEST(FindUpgradeTest, ShowsTheLinkDownWhileTheUpgradeWaits) {
  // Sends are refused for a while in the middle of an upgrade, and the window's link line is
  // sampled at the end of each pass. The upgrade has to survive the gap and finish.
  WorkflowRig rig;
  EmulatedDevice& device = rig.AddDevice(kMacA, DeviceRecord());
  const std::string down = "Collegamento assente su " +
                           InterfaceNameFromAdapterName(rig.wire.port.AdapterName()) +
                           ": l'aggiornamento attende che ritorni.";
  std::vector<std::string> lines;
  CProgressDlg* shown = nullptr;
  FindUpgradeObserver observer;
  observer.progressShown = [&](CProgressDlg& progress) { shown = &progress; };
  observer.passEnded = [&](int pass) {
    // Armed at the end of pass 3, so the passes before it record the empty line first. The link
    // counts as back once four sends have been refused.
    if (pass == 3) rig.wire.link.RefuseSends(4);
    // Notes the line only when it differs from the last one noted, so the result does not depend
    // on how many passes the gap lasts: empty, down, empty. The test for an empty list comes first
    // because back() needs an element.
    if (lines.empty() || lines.back() != shown->LinkLine()) lines.push_back(shown->LinkLine());
  };
  ObserverScope scope(rig, &observer);
  const CommandRun run = FindAndUpgrade(rig, device, ImageFor({0x03, 0x00}));
  EXPECT_TRUE(run.flashed);
  EXPECT_EQ(lines, (std::vector<std::string>{"", down, ""}));
  // Exactly the four refusals were used up, so the upgrade went on trying until a send was
  // accepted.
  EXPECT_EQ(rig.wire.link.Refused(), 4);
}

// The line of a held request is longer than the window is wide: it wraps, and the window
// grows to show all of it.
TEST(ProgressWindowTest, ADeferredRequestsLineWrapsAndTheWindowShowsItWhole) {
  CProgressDlg progress;
  ASSERT_TRUE(progress.Create());
  const wxSize before = progress.GetClientSize();
  const std::string line = QuitDeferredLine("ZK000010");
  progress.ShowNotice(line);
  // The notice reads back as it was given, without the line breaks that wrapping puts into the
  // label.
  EXPECT_EQ(progress.Notice(), line);
  wxStaticText* shown = nullptr;
  for (wxWindow* child : progress.GetChildren()) {
    auto* text = wxDynamicCast(child, wxStaticText);
    // The wrapped text has no name to look it up by; it is recognised among the window's children
    // by the line break in its label.
    if (text && text->GetLabel().Contains("\n")) shown = text;
  }
  ASSERT_NE(shown, nullptr) << "no wrapped line";
  // The window may grow in height but not in width. The label's position is relative to the client
  // area, so its top plus its height is its lower edge, which must lie inside.
  EXPECT_EQ(progress.GetClientSize().x, before.x);
  EXPECT_GE(progress.GetClientSize().y, shown->GetPosition().y + shown->GetSize().y);
  EXPECT_GT(progress.GetClientSize().y, before.y);
}

}  // namespace
}  // namespace qv::test
