#include "app/adapter/adapter_dlg.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace qv {

wxBEGIN_EVENT_TABLE(CAdapterDlg, wxDialog) EVT_INIT_DIALOG(CAdapterDlg::OnInitDialog)
    EVT_LISTBOX(kIdAdapterList, CAdapterDlg::OnSelchangeAdapters) wxEND_EVENT_TABLE()

        CAdapterDlg::CAdapterDlg(wxWindow* parent, AdapterList& adapters)
    : m_adapters(adapters) {
  wxXmlResource::Get()->LoadDialog(this, parent, "142");
  m_listAdapters = wxDynamicCast(FindWindow(kIdAdapterList), wxListBox);
  m_editAdapter = wxDynamicCast(FindWindow(kIdAdapterEdit), wxTextCtrl);
  if (m_editAdapter) m_editAdapter->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strSelected));
}

void CAdapterDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip(false);
  TransferDataToWindow();
  if (!m_listAdapters || !m_editAdapter) return;
  for (int i = 0; i < m_adapters.m_count; ++i) {
    m_listAdapters->Append(wxString::FromUTF8(m_adapters.m_descriptions[i]));
  }
  // The first adapter is shown, but no line is selected until the user clicks one.
  if (m_listAdapters->GetCount() > 0) m_strSelected = m_listAdapters->GetString(0);
  m_editAdapter->ChangeValue(m_strSelected);
  // The focus stays with the first control, the OK button, so Return binds the adapter shown.
}

void CAdapterDlg::OnSelchangeAdapters(wxCommandEvent&) {
  int index = m_listAdapters->GetSelection();
  if (index == wxNOT_FOUND) return;
  m_strSelected = m_listAdapters->GetString(index);
  m_strListSel = m_strSelected;
  m_editAdapter->ChangeValue(m_strSelected);
  m_adapters.m_selected = index;
}

}  // namespace qv
