#include "app/progress/progress_dlg.h"

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <algorithm>
#include <utility>

#include "app/dialog_template.h"
#include "app/progress/progress_texts.h"
#include "app/translation.h"
#include "app/window_place.h"

namespace qv {
namespace {
constexpr int kBarRange = 100;
}  // namespace

bool CProgressDlg::Create() {
  if (!LoadDialogTemplate(*this, "CProgressDlg", -30, 50, 212, 59)) return false;
  m_progress = wxStaticCast(FindWindow(1002), wxGauge);
  m_status = wxStaticCast(FindWindow(1004), wxStaticText);
  m_percent = wxStaticCast(FindWindow(1005), wxStaticText);
  // Two lines of our own under the template's controls, in the room it leaves there.
  const wxSize line = ConvertDialogToPixels(wxSize(198, 8));
  m_link = new wxStaticText(this, wxID_ANY, "", ConvertDialogToPixels(wxPoint(7, 34)), line,
                            wxST_NO_AUTORESIZE);
  m_notice = new wxStaticText(this, wxID_ANY, "", ConvertDialogToPixels(wxPoint(7, 45)), line,
                              wxST_NO_AUTORESIZE);
  m_link->SetLabel(wxString::FromUTF8(m_linkText));
  m_notice->SetLabel(wxString::FromUTF8(m_noticeText));
  // In the main window's upper part: the boxes of the upgrade come over its middle, and the
  // phase the upgrade ended in stays readable behind the last one.
  if (ShownMainWindow() != nullptr) CentreOverMainWindow(*this, 0.3);
  m_progress->SetRange(kBarRange);
  m_progress->SetValue(m_position);
  UpdateData();
  Show();
  Raise();
  PaintNow();
  return true;
}

void CProgressDlg::PaintNow() {
  if (!GetHandle()) return;
  Refresh();
  Update();
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
  Update();
}

void CProgressDlg::SetPosition(int pos) {
  m_position = pos < 0 ? 0 : (pos > kBarRange ? kBarRange : pos);
  if (m_progress) m_progress->SetValue(m_position);
}

void CProgressDlg::ShowProgress(const TransferProgress& progress) {
  ProgressWindowTexts shown{m_strStatus, m_strPercent, m_position};
  if (!ApplyToWindow(progress, shown)) return;
  m_strStatus = Tx(shown.status.c_str());
  m_strPercent = std::move(shown.percent);
  SetPosition(shown.bar);
  UpdateData();
}

void CProgressDlg::UpdateData() {
  // The texts are plain strings, so the exchange is a copy rather than validators.
  if (m_status) m_status->SetLabel(wxString::FromUTF8(m_strStatus));
  if (m_percent) m_percent->SetLabel(wxString::FromUTF8(m_strPercent));
}

}  // namespace qv

namespace qv {

void CProgressDlg::SetLinkLine(const std::string& line) {
  m_linkText = line;
  if (m_link) m_link->SetLabel(wxString::FromUTF8(line));
}

void CProgressDlg::ShowNotice(const std::string& line) {
  m_noticeText = line;
  if (!m_notice) return;
  // Wrapped to the window's width; the window grows to show every line.
  const int width = m_notice->GetSize().x;
  m_notice->SetLabel(wxString::FromUTF8(line));
  m_notice->Wrap(width);
  const int height = std::max(m_notice->GetBestSize().y, m_notice->GetSize().y);
  m_notice->SetSize(width, height);
  const int bottom = m_notice->GetPosition().y + height + ConvertDialogToPixels(wxSize(0, 4)).y;
  const wxSize client = GetClientSize();
  if (bottom > client.y) SetClientSize(client.x, bottom);
}

}  // namespace qv
