// The adapter choice dialog (template 142), shown by the binding step when two or more
// adapters qualify.
//
// It lists the walk's adapters in their order and shows the clicked one's description in
// the edit below; the index of the last line clicked goes into the list's m_selected, which
// the binding step takes however the dialog is closed. It has no Cancel button: the close
// box and Escape end it. Needs the resources loaded. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include "net/adapter_enum.h"

class wxListBox;
class wxTextCtrl;

namespace qv {

constexpr int kIdAdapterList = 1046;
constexpr int kIdAdapterEdit = 1048;

class CAdapterDlg : public wxDialog {
 public:
  // `adapters` (not owned) must outlive the dialog.
  CAdapterDlg(wxWindow* parent, AdapterList& adapters);

  AdapterList& m_adapters;
  wxListBox* m_listAdapters = nullptr;
  wxTextCtrl* m_editAdapter = nullptr;
  wxString m_strSelected;
  wxString m_strListSel;

  void OnInitDialog(wxInitDialogEvent& event);
  void OnSelchangeAdapters(wxCommandEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
