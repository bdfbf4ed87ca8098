// The key word dialog (template 147), behind the hidden command Ctrl+Shift+N.
//
// The edit takes at most 7 characters. OK with exactly 7 makes them the configured key word
// at once and writes them to the key word file of the current directory; any other length
// shows the length message and leaves the dialog open. Annulla changes nothing. The dialog
// opens empty. GUI thread only; needs the resources loaded.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

namespace qv {

constexpr int kIdKeyWordEdit = 1013;

class CKeyWordDlg : public wxDialog {
 public:
  explicit CKeyWordDlg(wxWindow* parent);

  wxTextCtrl* m_edit = nullptr;

  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK(wxCommandEvent& event);

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace qv
