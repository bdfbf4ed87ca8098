// The shell under a display: frame, document and view made as at start, with an in-memory
// registry, the scripted packet driver, a scripted prompt and a modal runner that drives the
// dialogs instead of showing them.
#include "app/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/filehistory.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/adapter/adapter_dlg.h"
#include "app/command_ids.h"
#include "app/doc_manager.h"
#include "app/history/history_dlg.h"
#include "app/keyword_dlg.h"
#include "app/main_frame.h"
#include "app/modal_run.h"
#include "app/resources.h"
#include "app/upgrade_doc.h"
#include "app/upgrade_view.h"
#include "image/keyword.h"
#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/registry.h"
#include "platform/store_folder.h"
#include "tests/app/screen_grab.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/state_home.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ScopedStateHome;

// Reads the bytes as they are, with no newline translation, so a stray line end would show in a
// comparison. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the real shell against fakes that are installed process-wide and live in this fixture. A
// test fills the registry with Cards(), makes the shell with Start() and acts through Command(); a
// dialog opened on the way comes back to Drive(), which hands it to the test's script_. What
// happened is then read from dialogs_, exits_, finds_ and the fakes.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test programs running side by side out of each
    // other's folder. An earlier process may have had the same id, so what it left is removed
    // first.
    dir_ = fs::temp_directory_path() /
           ("qv_shell_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "other");
    // The old directory is kept because the tests work with relative names such as Version.txt in
    // dir_, and TearDown has to step out of dir_ before it removes it.
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    PacketDriver::Install(&driver_);
    Registry::Install(&registry_);
    UserPrompt::Install(&prompt_);
    // The runner and the two hooks below capture this fixture. The runner is held outside it, so
    // TearDown has to clear it before the fixture goes.
    SetModalRunner([this](wxDialog& dlg) { return Drive(dlg); });
    // Records the status instead of ending the process, so a test can go on and look at the shell
    // after a failed start.
    setup_.exit = [this](int status) { exits_.push_back(status); };
    setup_.find = [this](ShellAccess& shell) {
      ++finds_;
      if (findHook_) findHook_(shell);
    };
  }

  // The order matters: the frame closes while the fakes are still installed, since closing it ends
  // the view and its port. The fakes are taken out only after that, and the folder goes last. A
  // test that has ended its own shell leaves shell_ empty, and then there is no frame to close
  // here.
  void TearDown() override {
    if (shell_.frame) {
      shell_.frame->Close(true);
      // A closed top-level window is only marked for deletion; wx destroys it in idle processing,
      // which no event loop runs here.
      wxTheApp->ProcessIdle();
    }
    delete shell_.docManager;
    SetModalRunner(nullptr);
    UserPrompt::Install(nullptr);
    Registry::Install(nullptr);
    PacketDriver::Install(nullptr);
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // Registers n cards numbered from 0: Cards(3) gives the services eth0 to eth2, described as
  // "Card 0" to "Card 2". The tests expect the port to open these as "\Device\eth0" and so on.
  void Cards(int n) {
    for (int i = 0; i < n; ++i) {
      std::string key = std::string(kNetworkCardsKey) + "\\" + std::to_string(i);
      registry_.SetText(key, "ServiceName", "eth" + std::to_string(i));
      registry_.SetText(key, "Description", "Card " + std::to_string(i));
    }
    // Adds the parent key itself, so that it is there even with no cards.
    registry_.AddKey(kNetworkCardsKey);
  }

  // The empty path means that no file is named at start. A test that needs its own clock or find
  // hook puts it in place before this call.
  void Start() {
    shell_ = CreateShell("", setup_);
    ASSERT_NE(shell_.frame, nullptr);
  }

  CUpgradeDoc* Doc() { return wxDynamicCast(shell_.docManager->GetCurrentDocument(), CUpgradeDoc); }
  CUpgradeView* View() { return wxDynamicCast(Doc()->GetFirstView(), CUpgradeView); }

  // Sends the command straight to the frame as a menu choice would. The handler runs before this
  // returns, with the dialogs it opens, so results can be checked on the next line. No key press
  // is involved, which is why the accelerator table is checked apart.
  void Command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(shell_.frame);
    shell_.frame->ProcessWindowEvent(event);
  }

  // Plays the part of the user in a dialog: records its title, runs its initialisation and
  // the test's script, and returns what the script says it ended with.
  int Drive(wxDialog& dlg) {
    // Recorded before the script runs, so a script may clear dialogs_ and then see just the titles
    // that its own commands add.
    dialogs_.push_back(std::string(dlg.GetTitle().utf8_str()));
    // ShowModal would send this event. The dialog is not shown here, so its controls would stay
    // unfilled without the call.
    dlg.InitDialog();
    // Without a script the user cancels.
    return script_ ? script_(dlg) : wxID_CANCEL;
  }

  FakePacketDriver driver_;
  MemoryRegistry registry_;
  ScriptedPrompt prompt_;
  // Plain pointers: closing the frame and deleting the document manager is left to TearDown, or to
  // a test that makes more than one shell.
  ShellParts shell_;
  std::vector<std::string> dialogs_;
  std::function<int(wxDialog&)> script_;
  // The statuses given to setup_.exit, in order; empty while the shell has not asked to end.
  std::vector<int> exits_;
  ViewSetup setup_;
  std::function<void(ShellAccess&)> findHook_;  // run by the find command, after counting it
  int finds_ = 0;
  fs::path dir_, old_dir_;
};

// Checks the table that maps keys to commands first, then runs two of the commands directly.
TEST_F(ShellTest, AcceleratorsRunTheirCommandsCtrlTAsTheMenuSays) {
  Cards(1);
  Start();
  struct Case {
    const char* keys;
    int flags, key;
    int command;  // 0: none
  };
  const Case cases[] = {
      {"Ctrl+B", wxACCEL_CTRL, 'B', kIdFindDevices},
      {"Ctrl+Shift+N", wxACCEL_CTRL | wxACCEL_SHIFT, 'N', kIdKeyWord},
      {"Ctrl+N", wxACCEL_CTRL, 'N', wxID_NEW},
      {"Ctrl+A", wxACCEL_CTRL, 'A', wxID_ABOUT},
      {"Ctrl+T", wxACCEL_CTRL, 'T', kIdFindDevices},
      {"Ctrl+S", wxACCEL_CTRL, 'S', kIdSaveUnused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    int found = 0;
    // Goes through the whole table without stopping, so if two entries had the same keys the later
    // one would count. With no entry, found stays 0.
    for (const AccelSpec& a : AcceleratorSpecs()) {
      if (a.flags == c.flags && a.key == c.key) found = a.command;
    }
    EXPECT_EQ(found, c.command);
  }
  Command(kIdFindDevices);
  EXPECT_EQ(finds_, 1);
  Command(kIdKeyWord);
  // The find command is counted by the fixture's hook and opens nothing, so the key word dialog is
  // the one title expected.
  EXPECT_EQ(dialogs_, (std::vector<std::string>{"Nuova Key Word"}));

  wxMenuItem* item = shell_.frame->GetMenuBar()->FindItem(kIdFindDevices);
  ASSERT_NE(item, nullptr);
  // Ctrl+B and Ctrl+T both run this command, but the menu names just Ctrl+T.
  EXPECT_EQ(item->GetItemLabel(), "&Trova dispositivi... \tCtrl+T");
}

TEST_F(ShellTest, TitleStaysAfterOpenAndNewKeepsDocumentAndBinding) {
  Cards(1);
  Start();
  EXPECT_EQ(shell_.frame->GetTitle(), kFrameTitle);
  CUpgradeView* view = View();
  // A marker: if New replaced or cleared the document, this value would be gone below.
  Doc()->m_imagePath = "chosen.bin";
  std::ofstream(dir_ / "a.bin") << "image";
  prompt_.QueueFile((dir_ / "a.bin").string());
  Command(wxID_OPEN);
  // One recorded filter means that the file prompt was asked once.
  EXPECT_EQ(prompt_.FileFilters().size(), 1u);
  EXPECT_EQ(Doc()->GetFilename(), (dir_ / "a.bin").string());
  EXPECT_EQ(shell_.frame->GetTitle(), kFrameTitle);
  EXPECT_EQ(shell_.docManager->GetFileHistory()->GetCount(), 1u);

  // New in another directory with its own key word file: same document and view, the
  // initial update runs again, the binding does not.
  std::ofstream(dir_ / "other" / "Version.txt") << "Abc1234";
  // The start directory and the key word are expected to follow the current directory when the
  // initial update runs again, so both must come from "other" after New.
  fs::current_path(dir_ / "other");
  // Counted just before New, so the start's own adapter open does not matter and one made by New
  // would show.
  size_t opens = driver_.Opens().size();
  Command(wxID_NEW);
  EXPECT_EQ(View(), view);
  EXPECT_EQ(Doc()->m_imagePath, "chosen.bin");
  EXPECT_EQ(driver_.Opens().size(), opens);
  EXPECT_TRUE(dialogs_.empty());
  EXPECT_EQ(view->m_startDir, (dir_ / "other").string());
  EXPECT_EQ(KeywordText(view->m_keyWord), "Abc1234");
  EXPECT_EQ(shell_.frame->GetTitle(), kFrameTitle);
  EXPECT_EQ(shell_.docManager->GetDocuments().size(), 1u);
}

TEST_F(ShellTest, AboutShowsTheVersionLine) {
  Cards(1);
  Start();
  std::string line;
  script_ = [&](wxDialog& dlg) {
    // If no static text has this id, line stays empty and the last check fails.
    if (auto* text = dynamic_cast<wxStaticText*>(dlg.FindWindow(1006)))
      line = text->GetLabel().utf8_string();
    return wxID_OK;
  };
  Command(wxID_ABOUT);
  EXPECT_EQ(dialogs_, (std::vector<std::string>{"About Veltra Quorvel"}));
  EXPECT_EQ(line, "Veltra Quorvel  Versione 2.02");
}

TEST_F(ShellTest, TimePaneWidthFollowsItsText) {
  Cards(1);
  Start();
  wxStatusBar* bar = shell_.frame->GetStatusBar();
  EXPECT_EQ(bar->GetStatusText(0), kIdleText);
  int widths[2];
  for (const char* text : {"1:02:03", "12:34:56 PM", "23:59:59"}) {
    SCOPED_TRACE(text);
    // The lambda copies a pointer to a string literal, so the frame may keep the source after this
    // pass of the loop.
    shell_.frame->SetTimeSource([text] { return std::string(text); });
    shell_.frame->OnUpdateTime();
    EXPECT_EQ(bar->GetStatusText(1), text);
    widths[0] = bar->GetStatusWidth(1);
    // Compared with the frame's own measure and not with a number of pixels, because the width
    // depends on the font.
    EXPECT_EQ(widths[0], shell_.frame->TimePaneWidth(text));
  }
  EXPECT_LT(shell_.frame->TimePaneWidth("1:02:03"), shell_.frame->TimePaneWidth("12:34:56 PM"));
  (void)widths;
}

// Makes and ends a whole shell for each case, since the binding is done once, while the shell
// starts.
TEST_F(ShellTest, AdapterBindingAtStart) {
  struct Case {
    const char* name;
    int cards;
    int click;  // -1: none
    std::vector<std::string> dialogs;
    std::string bound;
  };
  // In the second case the click on index 2 puts "Card 2" in the edit field and the dialog is then
  // cancelled, yet eth2 is bound: the click decides, not the way the dialog closes. In the third
  // nothing is clicked; the list starts with no selection but the edit field already shows "Card
  // 0", and eth0 is bound.
  const Case cases[] = {
      {"one card, no dialog", 1, -1, {}, "\\Device\\eth0"},
      {"three, third clicked, closed", 3, 2, {"Schede di rete rilevate:"}, "\\Device\\eth2"},
      {"three, OK at once", 3, -1, {"Schede di rete rilevate:"}, "\\Device\\eth0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cards() only adds, so without this the cards of the case before would stay in the list.
    registry_.Clear();
    Cards(c.cards);
    dialogs_.clear();
    std::string editAtStart;
    int selectionAtStart = 0;
    script_ = [&](wxDialog& dlg) {
      // The cast relies on the adapter dialog being the one dialog that the start opens.
      auto& adapters = static_cast<CAdapterDlg&>(dlg);
      editAtStart = std::string(adapters.m_editAdapter->GetValue().utf8_str());
      selectionAtStart = adapters.m_listAdapters->GetSelection();
      if (c.click >= 0) {
        adapters.m_listAdapters->SetSelection(c.click);
        // SetSelection sends no event when called from code, so the script sends the list's event
        // itself to run the dialog's handler.
        wxCommandEvent click(wxEVT_LISTBOX, kIdAdapterList);
        click.SetInt(c.click);
        click.SetEventObject(adapters.m_listAdapters);
        adapters.ProcessWindowEvent(click);
        EXPECT_EQ(adapters.m_editAdapter->GetValue(), "Card " + std::to_string(c.click));
        return wxID_CANCEL;
      }
      return wxID_OK;
    };
    Start();
    EXPECT_EQ(dialogs_, c.dialogs);
    if (!c.dialogs.empty()) {
      EXPECT_EQ(editAtStart, "Card 0");
      EXPECT_EQ(selectionAtStart, wxNOT_FOUND);
    }
    ASSERT_FALSE(driver_.Opens().empty());
    // The driver is not cleared between cases, so the last open is the one that belongs to this
    // case.
    EXPECT_EQ(driver_.Opens().back(), c.bound);
    EXPECT_TRUE(exits_.empty());
    shell_.frame->Close(true);
    wxTheApp->ProcessIdle();
    delete shell_.docManager;
    // Emptied so that neither the next case nor TearDown touches the deleted frame and manager.
    shell_ = {};
    // The view owns the port: its end closes every adapter it opened.
    for (int32_t h = FakePacketDriver::kFirstHandle;
         h < FakePacketDriver::kFirstHandle + static_cast<int32_t>(driver_.Opens().size()); ++h) {
      EXPECT_FALSE(driver_.IsOpen(h)) << "the view's end closes the adapter";
    }
  }
}

TEST_F(ShellTest, FailedBindingShowsItsMessageAndEndsWithStatusZero) {
  // The key exists but holds no card, so the list can be read and turns out empty, which is the
  // reason the message gives.
  registry_.AddKey(kNetworkCardsKey);
  Start();
  EXPECT_EQ(prompt_.Texts(),
            (std::vector<std::string>{std::string(kMsgNoLanCard) +
                                      "\n\nMotivo: nessuna scheda Ethernet trovata su questo PC "
                                      "(l'elenco delle interfacce Ethernet \u00e8 vuoto)."}));
  // Start() still returned a frame because the exit hook only records the status, and so the frame
  // can be checked for having stayed hidden.
  EXPECT_EQ(exits_, (std::vector<int>{0}));
  EXPECT_FALSE(shell_.frame->IsShown());
}

TEST_F(ShellTest, KeyWordDialog) {
  Cards(1);
  Start();
  // Written after the start, as a known content that the refused key words must leave alone.
  std::ofstream(dir_ / "Version.txt") << "OldWord";
  struct Case {
    const char* typed;
    bool accepted;
  };
  // "Six666" is one character short of the seven needed, and "New 7!x" has exactly seven, counting
  // the space and the exclamation mark.
  const Case cases[] = {{"Six666", false}, {"", false}, {"New 7!x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Leaves each case with its own messages only; the refused case before would otherwise fail
    // the accepted one.
    prompt_.Clear();
    Keyword before = View()->m_keyWord;
    std::string fileBefore = ReadFile(dir_ / "Version.txt");
    int shownCode = 0;
    script_ = [&](wxDialog& dlg) {
      auto& kw = static_cast<CKeyWordDlg&>(dlg);
      EXPECT_TRUE(kw.m_edit->GetValue().empty()) << "opens empty";
      kw.m_edit->ChangeValue(c.typed);
      // Presses OK through the dialog's own handler. When it accepts the word the return code
      // becomes wxID_OK; otherwise the code keeps its earlier value, which is how the test sees
      // that the dialog was not ended.
      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
      ok.SetEventObject(&dlg);
      dlg.ProcessWindowEvent(ok);
      shownCode = dlg.GetReturnCode();
      return shownCode;
    };
    Command(kIdKeyWord);
    if (c.accepted) {
      EXPECT_TRUE(prompt_.Texts().empty());
      EXPECT_EQ(shownCode, wxID_OK);
      EXPECT_EQ(KeywordText(View()->m_keyWord), c.typed);
      EXPECT_EQ(ReadFile(dir_ / "Version.txt"), c.typed) << "exactly seven bytes";
    } else {
      EXPECT_EQ(prompt_.Texts(), (std::vector<std::string>{kKeywordLengthMessage}));
      EXPECT_EQ(EffectiveIcon(prompt_.Messages()[0].style), PromptIcon::kExclamation);
      EXPECT_NE(shownCode, wxID_OK) << "the dialog stays open";
      EXPECT_EQ(View()->m_keyWord, before);
      EXPECT_EQ(ReadFile(dir_ / "Version.txt"), fileBefore);
    }
  }
}

// The find menu's items for the whole LAN and the history: the LAN window opens
// from its item and its keys (an empty wire here) and holds the exit meanwhile; the history
// window shows the lines of the history file.
TEST_F(ShellTest, TheFindMenuOpensTheLanWindowAndTheHistory) {
  Cards(1);
  ManualClock clock;  // the search of a wire where nobody answers, at once
  setup_.clock = &clock;
  // Held in an optional so that it can be ended by hand once the history window has been read,
  // before the fixture removes the folder.
  std::optional<ScopedStateHome> state(std::in_place, dir_ / "state");
  Start();
  wxMenu* find = shell_.frame->GetMenuBar()->GetMenu(0);
  ASSERT_GE(find->GetMenuItemCount(), 5u);
  EXPECT_EQ(find->FindItemByPosition(0)->GetId(), kIdFindDevices);
  EXPECT_EQ(find->FindItemByPosition(1)->GetItemLabel(), kMenuLan);
  EXPECT_EQ(find->FindItemByPosition(2)->GetItemLabel(), kMenuHistory);
  int ctrlShiftB = 0;
  for (const AccelSpec& a : AcceleratorSpecs()) {
    if (a.flags == (wxACCEL_CTRL | wxACCEL_SHIFT) && a.key == 'B') ctrlShiftB = a.command;
  }
  EXPECT_EQ(ctrlShiftB, kIdLan);

  // Starts as true, so the check below also fails if the script never reaches the LAN window.
  bool closed = true;
  script_ = [&](wxDialog& dlg) {
    // A dialog opened by the commands below would come back to this same script. It is cancelled
    // here, and its title in dialogs_ would fail the test.
    if (dlg.GetTitle() != "Dispositivi del segmento di rete") return wxID_CANCEL;
    Command(wxID_NEW);
    Command(kIdFindDevices);
    // Close(false) lets the frame refuse, and returns false when it does.
    closed = shell_.frame->Close(false);
    return wxID_CANCEL;
  };
  Command(kIdLan);
  EXPECT_EQ(dialogs_, std::vector<std::string>{"Dispositivi del segmento di rete"});
  EXPECT_EQ(finds_, 0) << "the find command waits for the LAN window";
  EXPECT_FALSE(closed) << "closing is held";
  EXPECT_FALSE(shell_.frame->IsBeingDeleted());

  HistoryEntry e;
  e.record.started = std::chrono::system_clock::time_point(
      std::chrono::seconds(IsoTimeSeconds("2026-12-18T20:41:05+01:00").value()));
  e.record.device = "ZK000010";
  e.record.versionBefore = "0105";
  e.record.versionAfter = "0201";
  e.record.imagePath = "/srv/veltra-r100-0201.bin";
  e.record.outcome = UpgradeOutcome::kDone;
  // Append gives back a reason only when it fails, so an empty result is success.
  EXPECT_FALSE(View()->History()->Append(e));
  std::vector<std::string> row;
  script_ = [&](wxDialog& dlg) {
    // The cells are copied only when there is exactly one row; with none or several, row stays
    // empty and the comparison fails.
    if (auto* history = wxDynamicCast(&dlg, CHistoryDlg); history && history->RowCount() == 1) {
      for (int c = 0; c < 6; ++c) row.push_back(history->CellText(0, c));
    }
    return wxID_CANCEL;
  };
  dialogs_.clear();
  Command(kIdHistory);
  state.reset();
  EXPECT_EQ(dialogs_, std::vector<std::string>{"Cronologia degli aggiornamenti"});
  // The time goes through LocalTimeText because the window shows it in this machine's zone. The
  // versions are joined as "0105 -> 0201" and the image path is cut to its file name.
  EXPECT_EQ(row,
            (std::vector<std::string>{LocalTimeText("2026-12-18T20:41:05+01:00"), "ZK000010",
                                      "0105 -> 0201", "veltra-r100-0201.bin", "riuscito", ""}));
}

// A history that cannot be written is said once in the status bar; the upgrades go on.
TEST_F(ShellTest, TheStatusBarSaysAnUnwritableHistoryOnceAndTheDevicesBeingWritten) {
  Cards(1);
  // A plain file in the folder's place stops the history even for root, whom permission bits would
  // not stop.
  std::ofstream(dir_ / "state") << "a file where the folder should be";
  {
    // The scope ends before the first entry is written, yet the reason names this folder: the
    // history's place is settled during the start.
    ScopedStateHome state(dir_ / "state");
    Start();
  }
  wxStatusBar* bar = shell_.frame->GetStatusBar();
  HistoryEntry e;
  e.record.device = "ZK000010";
  // Does what a caller does after an upgrade: it passes each failure on to the view, and leaves it
  // to the view to say it once.
  auto record = [this, &e] {
    if (const std::optional<std::string> why = View()->History()->Append(e)) {
      View()->HistoryNotWritten(*why);
    }
  };
  record();
  const std::string said = std::string(bar->GetStatusText(0).utf8_str());
  EXPECT_EQ(said.rfind("Cronologia degli aggiornamenti non scritta: ", 0), 0u) << said;
  EXPECT_NE(said.find((dir_ / "state").string()), std::string::npos) << said;
  // Back to the idle text, so that a second notice would be seen.
  bar->SetStatusText(kIdleText, 0);
  record();
  EXPECT_EQ(bar->GetStatusText(0), kIdleText) << "said once";

  // The line of the devices being written goes back to the idle text after them, unless
  // something was said meanwhile.
  View()->ShowStatus("Aggiornamento di ZK000010 in corso...");
  EXPECT_EQ(bar->GetStatusText(0), "Aggiornamento di ZK000010 in corso...");
  View()->ShowStatus("");
  EXPECT_EQ(bar->GetStatusText(0), kIdleText);
  View()->ShowStatus("Aggiornamento di ZK000010 in corso...");
  // Stands for another part of the program writing to the pane. The empty ShowStatus must then
  // leave it alone, as the line there is no longer its own.
  bar->SetStatusText("said meanwhile", 0);
  View()->ShowStatus("");
  EXPECT_EQ(bar->GetStatusText(0), "said meanwhile");
}

// This PC's record of its devices, looked at again before each command's upgrades: one that
// cannot take their start keeps them from starting, with a box that says why, and one put
// right lets the next start. A user it is not open to is told so once, in the status bar,
// where the line comes back after the devices' line.
TEST_F(ShellTest, UpgradesStartOnlyWhereThisPCsRecordCanTakeTheirStart) {
  if (StoreFolderPath().empty()) GTEST_SKIP() << "this system keeps no such record";
  Cards(1);
  ScopedStateHome state(dir_ / "state");
  const fs::path store = dir_ / "state" / "store";
  fs::create_directories(store);
  fs::permissions(store, fs::perms::all);  // every user may write it: not to trust
  Start();
  EXPECT_FALSE(View()->UpgradesMayStart());
  const std::vector<std::string> said = prompt_.Texts();
  // An ASSERT, because the lines below index said[0].
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(
      said[0].rfind("Il registro dei dispositivi di questo PC non pu\u00f2 essere scritto (", 0),
      0u)
      << said[0];
  EXPECT_NE(said[0].find(store.string()), std::string::npos) << said[0];
  // Only root can make a folder the record trusts, and only root can be another user here.
  if (::geteuid() != 0) return;
  prompt_.Clear();
  // Takes away the access of the other users. The same view then allows the upgrades, so the
  // folder is looked at on each call and not just at the start.
  fs::permissions(store, fs::perms::owner_all);
  EXPECT_TRUE(View()->UpgradesMayStart());
  EXPECT_TRUE(prompt_.Texts().empty());

  wxStatusBar* bar = shell_.frame->GetStatusBar();
  // Changes only the effective user, so the process can become root again. The way back comes
  // first in the last expression: root is restored even when the answer was no. The result is
  // false if either switch fails.
  const auto asAnotherUser = [this] {
    if (::seteuid(65534) != 0) return false;
    const bool may = View()->UpgradesMayStart();
    return ::seteuid(0) == 0 && may;
  };
  // A user who cannot reach the record may still upgrade; the notice in the status bar is all that
  // differs.
  ASSERT_TRUE(asAnotherUser());
  const std::string notice = std::string(bar->GetStatusText(0).utf8_str());
  EXPECT_EQ(notice.rfind("Nessun registro dei dispositivi di questo PC ti \u00e8 accessibile (", 0),
            0u)
      << notice;
  View()->ShowStatus("Aggiornamento di ZK000010 in corso...");
  View()->ShowStatus("");
  // The notice takes the place of the idle text after the first devices' line. After the second
  // line, below, the pane is idle again.
  EXPECT_EQ(std::string(bar->GetStatusText(0).utf8_str()), notice);
  ASSERT_TRUE(asAnotherUser());  // said once for the program's run
  View()->ShowStatus("Aggiornamento di ZK000010 in corso...");
  View()->ShowStatus("");
  EXPECT_EQ(bar->GetStatusText(0), kIdleText);
  EXPECT_TRUE(prompt_.Texts().empty());
}

// The requests come while the find command's device list is up, as they would from its
// servicing of window events.
TEST_F(ShellTest, WhileTheFindCommandRunsOnlyAboutResponds) {
  Cards(1);
  ManualClock clock;  // the search of a wire where nobody answers, at once
  setup_.clock = &clock;
  // Runs the real search on top of the counting, so that its device list opens and the script gets
  // its turn while the command is still running.
  findHook_ = [](ShellAccess& shell) {
    static_cast<CUpgradeView&>(shell).FindUpgrade().Run(shell);
  };
  Start();
  shell_.frame->Show();
  bool closed = true;
  script_ = [&](wxDialog& dlg) {
    if (dlg.GetTitle() != "Dispositivi trovati in Rete") return wxID_CANCEL;
    // Drops the device list's own title, so that what follows shows just the dialogs these
    // commands open.
    dialogs_.clear();
    // With an answer ready, an Open that got through would leave a filter behind, which the check
    // below would see.
    prompt_.QueueFile((dir_ / "a.bin").string());
    Command(wxID_OPEN);
    Command(wxID_NEW);
    Command(kIdKeyWord);
    Command(wxID_EXIT);
    closed = shell_.frame->Close(false);
    EXPECT_TRUE(prompt_.FileFilters().empty());
    EXPECT_TRUE(dialogs_.empty());
    // About comes back through Drive() and this same script, which cancels it at the title check
    // while the outer call goes on.
    Command(wxID_ABOUT);
    EXPECT_EQ(dialogs_, (std::vector<std::string>{"About Veltra Quorvel"}));
    return wxID_CANCEL;
  };
  Command(kIdFindDevices);
  EXPECT_EQ(finds_, 1);
  EXPECT_FALSE(closed) << "closing is refused";
  EXPECT_TRUE(shell_.frame->IsShown());
  EXPECT_FALSE(shell_.frame->IsBeingDeleted());
}

TEST_F(ShellTest, AFileNamedAtStartOpensWhateverItsNameAndIsARecentFile) {
  Cards(1);
  for (const char* name : {"a.bin", "notes.txt", "IMAGE.BIN", "no_extension"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << "anything";
    // Gives the path where Start() gives an empty one, as when the program is started with a file.
    shell_ = CreateShell(path, setup_);
    ASSERT_NE(shell_.frame, nullptr);
    EXPECT_EQ(Doc()->GetFilename(), path);
    EXPECT_EQ(shell_.frame->GetTitle(), kFrameTitle);
    wxFileHistory* history = shell_.docManager->GetFileHistory();
    ASSERT_GE(history->GetCount(), 1u);
    // Only the newest entry is looked at, so files from earlier passes would do no harm.
    EXPECT_EQ(history->GetHistoryFile(0), path) << "in the recent-file list, as Open puts it";
    shell_.frame->Close(true);
    wxTheApp->ProcessIdle();
    delete shell_.docManager;
    shell_ = {};
  }
}

TEST_F(ShellTest, TheRecentFileListKeepsTheLastThree) {
  Cards(1);
  Start();
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back((dir_ / ("f" + std::to_string(i) + ".bin")).string());
    std::ofstream(paths.back()) << "image";
    prompt_.QueueFile(paths.back());
    Command(wxID_OPEN);
  }
  wxFileHistory* history = shell_.docManager->GetFileHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->GetMaxFiles(), 3);
  ASSERT_EQ(history->GetCount(), 3u);
  // The newest comes first: of f0 to f4, index 0 is f4, index 1 is f3 and index 2 is f2, while f0
  // and f1 have dropped out.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(history->GetHistoryFile(i), paths[4 - i]);
}

// The toolbar can be docked at each side of the frame, and the picture keeps the rest.
TEST_F(ShellTest, TheToolbarDocksAtAnySide) {
  Cards(1);
  Start();
  shell_.frame->SetClientSize(900, 700);
  shell_.frame->Show();
  wxAuiManager& docking = shell_.frame->m_docking;
  // A reference into the manager's own pane, so the changes made through it take effect at the
  // next Update().
  wxAuiPaneInfo& pane = docking.GetPane(shell_.frame->m_toolBar);
  ASSERT_TRUE(pane.IsOk());
  EXPECT_TRUE(pane.IsToolbar());
  EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_TOP) << "at the top at first";
  const wxSize client = shell_.frame->GetClientSize();
  // Ends at the top, so the bar's way back to its first place is tested too.
  for (int side : {wxAUI_DOCK_LEFT, wxAUI_DOCK_BOTTOM, wxAUI_DOCK_RIGHT, wxAUI_DOCK_TOP}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(pane.IsDockable()) << "no side is refused";
    pane.Direction(side).Row(0).Position(0);
    docking.Update();
    // The bar turns to the side's orientation in its idle processing, as after a drag.
    for (int i = 0; i < 3; ++i) wxTheApp->ProcessIdle();
    const wxRect bar = shell_.frame->m_toolBar->GetRect();
    const wxRect view = View()->Canvas()->GetRect();
    EXPECT_FALSE(bar.Intersects(view));
    switch (side) {
      case wxAUI_DOCK_LEFT:
        // GetRight() is the last column inside a rectangle, so a bar 40 wide at 0 ends at 39 and a
        // view starting at 40 passes: they may touch but not share a pixel.
        EXPECT_LT(bar.GetRight(), view.GetLeft());
        EXPECT_GT(bar.GetHeight(), bar.GetWidth()) << "a vertical bar";
        break;
      case wxAUI_DOCK_RIGHT:
        EXPECT_GT(bar.GetLeft(), view.GetRight());
        EXPECT_GT(bar.GetHeight(), bar.GetWidth());
        break;
      case wxAUI_DOCK_BOTTOM:
        EXPECT_GT(bar.GetTop(), view.GetBottom());
        EXPECT_GT(bar.GetWidth(), bar.GetHeight());
        break;
      default:
        EXPECT_LT(bar.GetBottom(), view.GetTop());
        EXPECT_GT(bar.GetWidth(), bar.GetHeight());
    }
    EXPECT_LE(bar.GetRight(), client.GetWidth());
    EXPECT_LE(bar.GetBottom(), client.GetHeight());
  }
}

// The main window as it shows on the screen: the picture at the top left of the view and
// the clock in its pane. The picture is also left in the build folder for people to look at.
TEST_F(ShellTest, TheMainWindowShowsThePicture) {
  const char* build = std::getenv("QV_BUILD_DIR");
  if (!build) GTEST_SKIP() << "QV_BUILD_DIR not set";
  Cards(1);
  Start();
  shell_.frame->SetTimeSource([] { return std::string("10:20:30"); });
  shell_.frame->OnUpdateTime();
  shell_.frame->SetSize(1000, 760);
  shell_.frame->Show();
  shell_.frame->Raise();
  EXPECT_EQ(shell_.frame->GetStatusBar()->GetStatusText(1), "10:20:30");
  fs::path out = fs::path(build) / "screenshots";
  fs::create_directories(out);
  const fs::path shot = out / "main_window.png";
  const wxImage picture = LoadPicture("view_137.png").ConvertToImage();
  ASSERT_TRUE(picture.IsOk());
  // A loaded machine may show the window some passes late: look again until it is painted.
  int same = 0, probes = 0;
  // Tries up to 20 times and stops once 95 of 100 points match. The test for no probes makes the
  // first pass run, and repeats it when no point fell on the screen.
  for (int attempt = 0; attempt < 20 && (probes == 0 || same < probes * 95 / 100); ++attempt) {
    // Yield handles the waiting window events and Update paints what they left to be painted.
    for (int i = 0; i < 20; ++i) {
      wxTheApp->Yield(true);
      shell_.frame->Update();
    }
    ASSERT_TRUE(test::GrabScreen(shot.string()));
    wxImage screen(wxString(shot.string()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(screen.IsOk());
    // Asked again on each attempt, since the window may have been moved after it was shown.
    const wxPoint origin = View()->Canvas()->GetScreenPosition();
    same = probes = 0;
    // A grid of 12 rows (20 to 460) by 20 columns (20 to 780), 240 points at most; 228 of them
    // must then match.
    for (int y = 20; y < 500; y += 40) {
      for (int x = 20; x < 800; x += 40) {
        const int sx = origin.x + x, sy = origin.y + y;
        // Points beyond the screen's edge are left out of both counts.
        if (sx >= screen.GetWidth() || sy >= screen.GetHeight()) continue;
        ++probes;
        const int d = std::abs(screen.GetRed(sx, sy) - picture.GetRed(x, y)) +
                      std::abs(screen.GetGreen(sx, sy) - picture.GetGreen(x, y)) +
                      std::abs(screen.GetBlue(sx, sy) - picture.GetBlue(x, y));
        // The limit is on the sum of the three channels: differences of 4, 4 and 4 still pass, 5,
        // 5 and 3 do not.
        if (d <= 12) ++same;
      }
    }
  }
  // Has to come first: with no probes the check below would hold as 0 >= 0.
  ASSERT_GT(probes, 100);
  EXPECT_GE(same, probes * 95 / 100) << same << " of " << probes << " points show the picture";
}

}  // namespace
}  // namespace qv
