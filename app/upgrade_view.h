// The view: the picture in the main window and the program's two commands.
//
// Making the view binds the adapter (the start-up routine; on failure a message and the end
// of the process); destroying it closes the adapter and the request event. Its initial
// update, run at start and again on every New and Open, records the start directory and
// loads the key word from the key word file. It carries the find-and-upgrade command
// (32777), a FindUpgradeCommand it owns, and the key word command (32775); it is the
// ShellAccess that command works through. GUI thread only.
#pragma once

#include <wx/docview.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "app/command_ids.h"
#include "app/find_upgrade/find_upgrade.h"
#include "app/lan/lan_command.h"
#include "app/shell_access.h"
#include "app/startup_reason.h"
#include "image/keyword.h"
#include "net/adapter_enum.h"

class wxFrame;

namespace qv {

// What making a view needs besides its document, handed in by the document template: the
// frame it draws in, the choice step of the binding (the adapter dialog when empty), the end
// of the process after a failed binding (std::exit when empty) and the find command (the
// view's own FindUpgradeCommand when empty), the packet driver and registry the binding
// uses and the clock the commands' sessions run by (the installed ones when none; they must
// outlive the view).
struct ViewSetup {
  wxFrame* frame = nullptr;
  PacketDriver* driver = nullptr;
  Registry* registry = nullptr;
  Clock* clock = nullptr;
  AdapterChooser choose;
  std::function<void(int status)> exit;
  std::function<void(ShellAccess&)> find;
  // The upgrade history: "" the user's (HistoryFilePath), else this file (the
  // demonstration's own).
  std::string historyPath;
};

class CUpgradeView : public wxView, public ShellAccess {
 public:
  // For the class information only; a view made so has no frame and binds nothing.
  CUpgradeView();
  explicit CUpgradeView(const ViewSetup& setup);
  ~CUpgradeView() override;

  // The key word in force, handed to every header search of the shell's commands.
  Keyword m_keyWord = kDefaultKeyword;
  std::string m_startDir;

  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC* dc) override;
  // The frame's title never carries the document's name.
  void OnChangeFilename() override {}
  // Records the start directory and loads the key word.
  void OnInitialUpdate();

  void OnFindDevices(wxCommandEvent& event);
  void OnKeyWord(wxCommandEvent& event);
  // The whole LAN (the LAN window) and the upgrade history ("Cronologia").
  void OnLan(wxCommandEvent& event);
  void OnHistory(wxCommandEvent& event);

  // ShellAccess:
  std::string& ImagePath() override;
  std::string StartDir() const override { return m_startDir; }
  PacketPort& Port() override { return m_port; }
  LanSettings& Lan() override { return m_lan; }
  Keyword KeyWord() const override { return m_keyWord; }
  Clock& SessionClock() override { return ClockOf(m_setup); }
  void RepaintNow() override;
  HistoryWriter* History() override { return &m_history; }
  const DeviceStore* Store() override { return m_store.store ? &*m_store.store : nullptr; }
  void HistoryNotWritten(const std::string& why) override;
  void StoreNotWritten(const std::string& why) override;
  bool UpgradesMayStart() override;
  void ShowStatus(const std::string& text) override;

  wxWindow* Canvas() const { return m_canvas; }
  FindUpgradeCommand& FindUpgrade() { return m_findUpgrade; }
  LanCommand& LanUpgrade() { return m_lanUpgrade; }
  // True while a command that talks to the devices runs: New, Open, the key word and the
  // other such command are refused meanwhile.
  bool Busy() const { return m_findUpgrade.upgradeBusy() || m_lanUpgrade.busy(); }
  // A request to end the main loop: deferred (true) while such a command runs.
  bool DeferQuit() { return m_findUpgrade.DeferQuit() || m_lanUpgrade.DeferQuit(); }
  // The outcome of the start-up binding.
  const StartupOutcome& Startup() const { return m_startup; }

 private:
  static Clock& ClockOf(const ViewSetup& setup) {
    return setup.clock ? *setup.clock : Clock::Current();
  }

  ViewSetup m_setup;
  PacketPort m_port;  // bound by the constructor, closed by the destructor
  LanSettings m_lan;
  StartupOutcome m_startup;
  FindUpgradeCommand m_findUpgrade;
  LanCommand m_lanUpgrade;
  wxWindow* m_canvas = nullptr;
  std::string m_noDocumentPath;  // stands in before the document is attached
  wxString m_writingStatus;      // the status line while a command writes devices
  HistoryWriter m_history;
  StoreChoice m_store;  // none for a demonstration; one that refuses when it cannot be written
  bool m_noStoreTold = false;  // once per program run
  wxString m_noStoreLine;      // that line, shown again when a command's status line goes

  wxDECLARE_DYNAMIC_CLASS(CUpgradeView);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
