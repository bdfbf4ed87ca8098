// The main window: menu, accelerators, toolbar, and the status bar with its clock.
//
// The toolbar and the view's window are panes of the frame's docking manager, so the user
// may drag the toolbar to any side of the frame or float it.
// Its title is fixed ("Veltra Quorvel " QV_VERSION); documents never change it. The clock pane is
// refreshed by a 1000 ms timer and resized to the width of its text each time. Ctrl+T, which
// the menu shows beside "Trova dispositivi", and Ctrl+B both run it. While the find-and-upgrade
// command runs its deferral refuses the close (see app/quit_deferral.h). Dropped files are opened
// as the document. GUI thread only.
#pragma once

#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/docview.h>
#include <wx/timer.h>

#include <functional>
#include <string>

class wxStatusBar;

namespace qv {

class CMainFrame : public wxDocParentFrame {
 public:
  CMainFrame(wxDocManager* manager);
  ~CMainFrame() override;

  int m_timePane = 1;
  wxStatusBar* m_statusBar = nullptr;
  wxAuiToolBar* m_toolBar = nullptr;
  // Lays out the toolbar pane (docked at the top at first) and the view's window (the
  // centre pane, added by the view).
  wxAuiManager m_docking;

  // False when the toolbar or the status bar could not be made.
  bool Created() const { return m_created; }

  // Shows the current time in the time pane, exactly as wide as its text.
  void OnUpdateTime();
  // The width the time pane gets for `text`.
  int TimePaneWidth(const wxString& text) const;
  // Replaces the source of the time text ("%X" of the local time unless replaced; tests).
  void SetTimeSource(std::function<std::string()> source) { m_timeSource = std::move(source); }

 private:
  bool BuildMenu();
  bool BuildToolBar();
  bool BuildStatusBar();
  void OnAbout(wxCommandEvent& event);
  void OnDropFiles(wxDropFilesEvent& event);
  void OnToolMotion(wxMouseEvent& event);

  wxTimer m_timer;
  bool m_created = false;
  std::function<std::string()> m_timeSource;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
