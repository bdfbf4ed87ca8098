// The view: the picture in the main window and the program's two commands.
//
// Making the view binds the adapter (the start-up routine; on failure a message and the end
// of the process); destroying it closes the adapter and the request event. Its initial
// update, run at start and again on every New and Open, records the start directory and
// loads the key word from the key word file. It carries the find-and-upgrade command
// (32777), which lives in the workflow layer, and the key word command (32775). While the
// view lives it is the process's ShellAccess. GUI thread only.
#pragma once

#include <wx/docview.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "app/shell_access.h"
#include "image/keyword.h"
#include "net/adapter_enum.h"

class wxFrame;

namespace qv {

class CUpgradeView : public wxView, public ShellAccess {
 public:
  CUpgradeView();
  ~CUpgradeView() override;

  Keyword m_keyWord{};
  std::string m_startDir;

  bool OnCreate(wxDocument* doc, long flags) override;
  void OnDraw(wxDC* dc) override;
  // The frame's title never carries the document's name.
  void OnChangeFilename() override {}
  // Records the start directory and loads the key word.
  void OnInitialUpdate();

  void OnFindDevices(wxCommandEvent& event);
  void OnKeyWord(wxCommandEvent& event);

  // ShellAccess:
  std::string& ImagePath() override;
  std::string StartDir() const override { return m_startDir; }
  PacketPort& Port() override { return m_port; }
  void RepaintNow() override;

  wxWindow* Canvas() const { return m_canvas; }

  // What making a view does besides binding: the frame it draws in, the choice step of the
  // binding (the adapter dialog unless replaced), the end of the process after a failed
  // binding (std::exit unless replaced) and the find command (RunFindAndUpgrade unless
  // replaced). Set before the document is made; empty restores the default.
  static void SetHostFrame(wxFrame* frame);
  static void SetAdapterChooser(AdapterChooser choose);
  static void SetStartupExit(std::function<void(int status)> exit);
  static void SetFindCommand(std::function<void(ShellAccess&)> command);
  // The outcome of the last start-up binding (tests).
  static const StartupOutcome& LastStartup();

 private:
  PacketPort m_port;  // bound by the constructor, closed by the destructor
  wxWindow* m_canvas = nullptr;
  std::string m_noDocumentPath;  // stands in before the document is attached

  wxDECLARE_DYNAMIC_CLASS(CUpgradeView);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
