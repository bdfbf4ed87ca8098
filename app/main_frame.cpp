/*
 * Builds the main window around a document manager: menu, dockable toolbar, and a status bar with
 * a prompt field and a clock. The constructor builds these in order and stops at the first
 * failure, leaving the result in m_created. Afterwards a timer refreshes the clock, while pointer
 * moves over the toolbar drive the prompt field. Menu and toolbar exits end in the same wxID_EXIT
 * command, and a dropped file is handed to the document manager.
 */
#include "app/main_frame.h"

#include <wx/accel.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <ctime>
#include <vector>

#include "app/about_dlg.h"
#include "app/command_ids.h"
#include "app/modal_run.h"
#include "app/resources.h"
#include "app/translation.h"

namespace qv {
namespace {

constexpr int kButtonSize = 51;
constexpr char kToolBarPane[] = "toolbar";

// The time in the C locale's own format; empty if it would not fit the buffer, since strftime then
// returns 0.
std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[128];
  size_t n = std::strftime(text, sizeof text, "%X", &local);
  return std::string(text, n);
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CMainFrame, wxDocParentFrame)
  EVT_MENU(wxID_ABOUT, CMainFrame::OnAbout)
  EVT_DROP_FILES(CMainFrame::OnDropFiles)
wxEND_EVENT_TABLE();
// clang-format on

CMainFrame::CMainFrame(wxDocManager* manager)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, kFrameTitle, wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_FRAME_STYLE),
      m_timer(this, kTimerId),
      m_timeSource(LocalTimeText) {
  SetIcon(ProgramIcon());
  m_docking.SetManagedWindow(this);
  // A failed step skips the later ones, so m_statusBar may never be created; OnUpdateTime checks
  // for that.
  m_created = BuildMenu() && BuildToolBar() && BuildStatusBar();
  // The toolkit's default is a small window; open it showing the whole picture.
  if (m_created) {
    // Lays out the panes first, so that the toolbar has its docked height when the client size
    // below adds it.
    m_docking.Update();
    SetClientSize(wxSize(823, 600 + m_toolBar->GetSize().GetHeight()));
  }
  std::vector<wxAcceleratorEntry> entries;
  for (const AccelSpec& a : AcceleratorSpecs()) entries.emplace_back(a.flags, a.key, a.command);
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
  DragAcceptFiles(true);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { OnUpdateTime(); }, kTimerId);
  m_timer.Start(kTimerPeriodMs);
  // Fills the clock at once instead of waiting a whole timer period.
  OnUpdateTime();
}

CMainFrame::~CMainFrame() {
  // The timer and the docking manager both refer to this window, so they are detached before it
  // goes.
  m_timer.Stop();
  m_docking.UnInit();
}

bool CMainFrame::BuildMenu() {
  auto* bar = new wxMenuBar;
  for (const MenuSpec& spec : MenuSpecs()) {
    auto* menu = new wxMenu;
    for (const MenuItemSpec& item : spec.items) {
      if (item.command == 0) {
        menu->AppendSeparator();
      } else {
        // The exit item gets an id of its own, so that the handler bound below receives it and not
        // the one for wxID_EXIT.
        const int id = item.command == wxID_EXIT ? kIdExitMenu : item.command;
        menu->Append(id, TxWx(item.label), TxWx(item.prompt));
      }
    }
    bar->Append(menu, TxWx(spec.title));
  }
  SetMenuBar(bar);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        // Raises the command again as wxID_EXIT, the id the toolbar button sends directly. Keeping
        // kIdExitMenu here would call this handler again without end.
        wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
        exit.SetEventObject(this);
        ProcessWindowEvent(exit);
      },
      kIdExitMenu);
  return true;
}

bool CMainFrame::BuildToolBar() {
  // No fixed orientation: the bar turns vertical when docked at the left or the right.
  m_toolBar = new wxAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxAUI_TB_GRIPPER);
  wxBitmap strip = LoadPicture("toolbar_128.png");
  // The strip holds two pictures side by side, 51 pixels each: it must be at least 102 wide, the
  // first taken from x = 0 and the second from x = 51.
  if (!strip.IsOk() || strip.GetWidth() < 2 * kButtonSize) return false;
  m_toolBar->SetToolBitmapSize(wxSize(kButtonSize, kButtonSize));
  m_toolBar->AddTool(kIdFindDevices, TxWx(kTipFindDevices),
                     strip.GetSubBitmap(wxRect(0, 0, kButtonSize, kButtonSize)),
                     TxWx(kTipFindDevices), wxITEM_NORMAL);
  m_toolBar->SetToolLongHelp(kIdFindDevices, TxWx(kPromptFindDevices));
  m_toolBar->AddTool(wxID_EXIT, TxWx(kTipExit),
                     strip.GetSubBitmap(wxRect(kButtonSize, 0, kButtonSize, kButtonSize)),
                     TxWx(kTipExit), wxITEM_NORMAL);
  m_toolBar->SetToolLongHelp(wxID_EXIT, TxWx(kPromptExit));
  if (!m_toolBar->Realize()) return false;
  // The fly-by prompt in the status bar, as a frame's own toolbar gives it.
  m_toolBar->Bind(wxEVT_MOTION, &CMainFrame::OnToolMotion, this);
  m_toolBar->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    // Leaving the bar ends the prompt and brings back the earlier status text.
    DoGiveHelp(wxString(), false);
    event.Skip();
  });
  return m_docking.AddPane(m_toolBar, wxAuiPaneInfo()
                                          .Name(kToolBarPane)
                                          .ToolbarPane()
                                          .Top()
                                          .TopDockable()
                                          .BottomDockable()
                                          .LeftDockable()
                                          .RightDockable());
}

bool CMainFrame::BuildStatusBar() {
  m_statusBar = CreateStatusBar(2);
  if (!m_statusBar) return false;
  // Menu and toolbar prompts go to field 0, so they do not overwrite the clock.
  SetStatusBarPane(0);
  SetStatusText(TxWx(kIdleText), 0);
  SetStatusText(TxWx(kTimePaneInitialText), m_timePane);
  return true;
}

// Measures in the status bar's own font. A text 60 pixels wide with a border of 2 gives 60 + 4 +
// 28 = 92.
int CMainFrame::TimePaneWidth(const wxString& text) const {
  wxClientDC dc(m_statusBar);
  dc.SetFont(m_statusBar->GetFont());
  // The toolkit draws a margin round the text, and the size grip inside the last field.
  constexpr int kMargins = 28;
  return dc.GetTextExtent(text).GetWidth() + 2 * m_statusBar->GetBorderX() + kMargins;
}

void CMainFrame::OnUpdateTime() {
  if (!m_statusBar) return;
  // strftime wrote the text in the C locale's encoding, hence the conversion with wxConvLibc.
  wxString text(m_timeSource().c_str(), wxConvLibc);
  // The width -1 lets the prompt field take whatever the clock leaves; the clock is measured anew
  // each time because its text can change width.
  int widths[2] = {-1, TimePaneWidth(text)};
  m_statusBar->SetStatusWidths(2, widths);
  m_statusBar->SetStatusText(text, m_timePane);
}

void CMainFrame::OnAbout(wxCommandEvent&) {
  CAboutDlg dlg(this);
  RunModal(dlg);
}

void CMainFrame::OnToolMotion(wxMouseEvent& event) {
  wxAuiToolBarItem* tool = m_toolBar->FindToolByPosition(event.GetX(), event.GetY());
  // Between the buttons there is no tool, and the prompt is withdrawn as when the pointer leaves.
  DoGiveHelp(tool ? tool->GetLongHelp() : wxString(), tool != nullptr);
  // Skipping passes the event on to the toolbar, which needs it for its own hover drawing.
  event.Skip();
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event) {
  if (event.GetNumberOfFiles() < 1) return;
  if (wxDocManager* manager = GetDocumentManager()) {
    // Only the first of several dropped files is opened; with wxDOC_SILENT the manager uses this
    // path without asking for one.
    manager->CreateDocument(event.GetFiles()[0], wxDOC_SILENT);
  }
}

}  // namespace qv
