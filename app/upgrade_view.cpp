#include "app/upgrade_view.h"

#include <wx/aui/framemanager.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <cstdlib>

#include "app/adapter/adapter_dlg.h"
#include "app/command_ids.h"
#include "app/find_upgrade/find_upgrade.h"
#include "app/history/history_dlg.h"
#include "app/keyword_dlg.h"
#include "app/modal_run.h"
#include "app/resources.h"
#include "app/session_texts.h"
#include "app/startup_reason.h"
#include "app/translation.h"
#include "app/upgrade_doc.h"
#include "net/packet_port.h"
#include "platform/directory.h"
#include "platform/packet_driver.h"
#include "platform/user_prompt.h"

namespace qv {
namespace {

constexpr int kCopyWidth = 1200;
constexpr int kCopyHeight = 600;

void ChooseWithDialog(AdapterList& list) {
  CAdapterDlg dlg(nullptr, list);
  RunModal(dlg);
}

// The client area: the picture, drawn by the view.
class CUpgradeCanvas : public wxWindow {
 public:
  CUpgradeCanvas(wxWindow* parent, wxView* view)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
        view_(view) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      if (view_) view_->OnDraw(&dc);
    });
  }
  // The view goes before the frame that holds the canvas, and a paint can come in between
  // (a tooltip that closes uncovers it).
  void ForgetView() { view_ = nullptr; }

 private:
  wxView* view_;
};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CUpgradeView, wxView);

// clang-format off
wxBEGIN_EVENT_TABLE(CUpgradeView, wxView)
  EVT_MENU(kIdFindDevices, CUpgradeView::OnFindDevices)
  EVT_MENU(kIdKeyWord, CUpgradeView::OnKeyWord)
  EVT_MENU(kIdLan, CUpgradeView::OnLan)
  EVT_MENU(kIdHistory, CUpgradeView::OnHistory)
wxEND_EVENT_TABLE();
// clang-format on

CUpgradeView::CUpgradeView() : m_port(Clock::Current()) {}

CUpgradeView::CUpgradeView(const ViewSetup& setup)
    : m_setup(setup),
      m_port(ClockOf(setup), setup.driver),
      m_history(setup.historyPath, kAppBinaryName, kAppVersion),
      // A demonstration (its own history) never touches this PC's record.
      m_store(setup.historyPath.empty() ? ChooseDeviceStore() : StoreChoice{}) {
  m_startup = RunStartupBinding(m_port, m_setup.choose ? m_setup.choose : ChooseWithDialog,
                                m_setup.registry ? *m_setup.registry : Registry::Current());
  // The one box adds to the design's message why no adapter was bound, as the CLI says it.
  StartupOutcome shown = m_startup;
  shown.message = StartupBoxText(m_startup, GrantedProgramPath(kAppBinaryName));
  if (ReportStartup(shown)) {
    if (m_setup.exit) {
      m_setup.exit(m_startup.exitStatus);
    } else {
      std::exit(m_startup.exitStatus);
    }
  }
}

CUpgradeView::~CUpgradeView() {
  if (m_canvas) static_cast<CUpgradeCanvas*>(m_canvas)->ForgetView();
  m_port.ClosePort();
  m_port.CloseRequestEvent();
}

bool CUpgradeView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxFrame* frame = m_setup.frame;
  if (frame == nullptr) return false;
  SetFrame(frame);
  m_canvas = new CUpgradeCanvas(frame, this);
  if (wxAuiManager* docking = wxAuiManager::GetManager(frame)) {
    docking->AddPane(m_canvas, wxAuiPaneInfo().Name("view").CentrePane());
    docking->Update();
  } else {
    // The frame sizes its one child only on a size event; the canvas came after the last.
    frame->SendSizeEvent();
  }
  Activate(true);
  return true;
}

void CUpgradeView::OnDraw(wxDC* dc) {
  static const wxBitmap picture = LoadPicture("view_137.png");
  wxColour background = m_canvas ? m_canvas->GetBackgroundColour()
                                 : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  dc->SetBackground(wxBrush(background));
  dc->Clear();
  if (!picture.IsOk()) return;
  // The copy is 1200 x 600 from the picture's top-left; the picture is narrower and taller,
  // so its lowest rows never show and the rest of the copy is the background.
  int w = std::min(picture.GetWidth(), kCopyWidth);
  int h = std::min(picture.GetHeight(), kCopyHeight);
  dc->DrawBitmap(picture.GetSubBitmap(wxRect(0, 0, w, h)), 0, 0);
}

void CUpgradeView::OnInitialUpdate() {
  m_startDir = GetCurrentDir();
  m_keyWord = LoadKeyword(m_startDir.empty() ? "." : m_startDir);
}

void CUpgradeView::OnFindDevices(wxCommandEvent&) {
  if (m_lanUpgrade.busy()) return;
  if (m_setup.find) {
    m_setup.find(*this);
  } else {
    m_findUpgrade.Run(*this);
  }
}

void CUpgradeView::OnLan(wxCommandEvent&) {
  if (Busy()) return;
  m_lanUpgrade.Run(*this);
}

void CUpgradeView::OnHistory(wxCommandEvent&) {
  // A modal window would hold up the sessions of a running command.
  if (Busy()) return;
  CHistoryDlg dlg(m_history.Path());
  RunModal(dlg);
}

void CUpgradeView::OnKeyWord(wxCommandEvent&) {
  if (Busy()) return;
  CKeyWordDlg dlg(nullptr, m_keyWord);
  RunModal(dlg);
}

std::string& CUpgradeView::ImagePath() {
  if (auto* doc = wxDynamicCast(GetDocument(), CUpgradeDoc)) return doc->m_imagePath;
  return m_noDocumentPath;
}

void CUpgradeView::HistoryNotWritten(const std::string& why) {
  if (auto* frame = wxDynamicCast(GetFrame(), wxFrame)) {
    frame->SetStatusText(wxString::FromUTF8(HistoryNotWrittenText(why)), 0);
  }
}

void CUpgradeView::StoreNotWritten(const std::string& why) {
  if (auto* frame = wxDynamicCast(GetFrame(), wxFrame)) {
    frame->SetStatusText(wxString::FromUTF8(StoreNotWrittenText(why)), 0);
  }
}

bool CUpgradeView::UpgradesMayStart() {
  if (!m_setup.historyPath.empty()) return true;  // a demonstration keeps its own record
  // The disk may have filled, or been freed, since the last run.
  m_store = ChooseDeviceStore();
  if (!m_store.usable) {
    UserPrompt::Current().ShowMessage(StoreRefusedText(m_store.why),
                                      {PromptButtons::kOk, PromptIcon::kExclamation});
    return false;
  }
  if (!m_store.store && !m_store.why.empty() && !m_noStoreTold) {
    m_noStoreTold = true;
    m_noStoreLine = wxString::FromUTF8(NoStoreText(m_store.why));
    if (auto* frame = wxDynamicCast(GetFrame(), wxFrame); frame && frame->GetStatusBar()) {
      frame->SetStatusText(m_noStoreLine, 0);
    }
  }
  return true;
}

void CUpgradeView::ShowStatus(const std::string& text) {
  auto* frame = wxDynamicCast(GetFrame(), wxFrame);
  if (frame == nullptr || frame->GetStatusBar() == nullptr) return;
  if (!text.empty()) {
    m_writingStatus = wxString::FromUTF8(text);
    frame->SetStatusText(m_writingStatus, 0);
    frame->GetStatusBar()->Update();  // the wire blocks the loop next
    return;
  }
  // A line said meanwhile (a history that was not written) stays.
  if (frame->GetStatusBar()->GetStatusText(0) == m_writingStatus) {
    // The notice that no record is open stays once the devices' line has gone.
    frame->SetStatusText(m_noStoreLine.empty() ? TxWx(kIdleText) : m_noStoreLine, 0);
    m_noStoreLine.clear();
  }
  m_writingStatus.clear();
}

void CUpgradeView::RepaintNow() {
  if (m_canvas) {
    m_canvas->Refresh();
    m_canvas->Update();
  }
  if (wxWindow* frame = GetFrame()) {
    frame->Refresh();
    frame->Update();
  }
}

}  // namespace qv
