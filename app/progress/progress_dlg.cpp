#include "app/progress/progress_dlg.h"

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "app/dialog_template.h"

namespace qv {
namespace {
constexpr int kBarRange = 100;
}  // namespace

bool CProgressDlg::Create() {
  if (!LoadDialogTemplate(*this, "CProgressDlg", -30, 50, 212, 59)) return false;
  m_progress = wxStaticCast(FindWindow(1002), wxGauge);
  m_status = wxStaticCast(FindWindow(1004), wxStaticText);
  m_percent = wxStaticCast(FindWindow(1005), wxStaticText);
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

void CProgressDlg::UpdateData() {
  // The engine's texts are plain strings, so the exchange is a copy rather than validators.
  if (m_status) m_status->SetLabel(wxString::FromUTF8(m_strStatus));
  if (m_percent) m_percent->SetLabel(wxString::FromUTF8(m_strPercent));
}

}  // namespace qv
