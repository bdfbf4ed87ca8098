// The key word dialog (template 147), behind the hidden command Ctrl+Shift+N.
//
// The edit takes at most 7 characters. OK with exactly 7 makes them the key word in force
// (the one the dialog is given) at once and writes them to the key word file of the
// current directory; any other length shows the length message and leaves the dialog open.
// Annulla changes nothing. The dialog opens empty. GUI thread only; needs the resources
// loaded.
#pragma once

#include <wx/dialog.h>

#include "image/keyword.h"

class wxTextCtrl;

namespace qv {

constexpr int kIdKeyWordEdit = 1013;

class CKeyWordDlg : public wxDialog {
 public:
  CKeyWordDlg(wxWindow* parent, Keyword& inForce);

  wxTextCtrl* m_edit = nullptr;

  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK(wxCommandEvent& event);

 private:
  Keyword& m_inForce;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
