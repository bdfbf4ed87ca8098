#include "app/keyword_dlg.h"

#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/translation.h"
#include "image/keyword.h"
#include "platform/user_prompt.h"

namespace qv {

wxBEGIN_EVENT_TABLE(CKeyWordDlg, wxDialog) EVT_INIT_DIALOG(CKeyWordDlg::OnInitDialog)
    EVT_BUTTON(wxID_OK, CKeyWordDlg::OnOK) wxEND_EVENT_TABLE()

        CKeyWordDlg::CKeyWordDlg(wxWindow* parent, Keyword& inForce)
    : m_inForce(inForce) {
  wxXmlResource::Get()->LoadDialog(this, parent, "147");
  m_edit = wxDynamicCast(FindWindow(kIdKeyWordEdit), wxTextCtrl);
}

void CKeyWordDlg::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  if (m_edit) m_edit->SetMaxLength(kKeywordSize);
}

void CKeyWordDlg::OnOK(wxCommandEvent&) {
  wxString text = m_edit ? m_edit->GetValue() : wxString();
  // One byte per character, as the key word file holds it; a character that has no single
  // byte cannot be part of a key word.
  wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
  std::string word =
      text.length() == bytes.length() ? std::string(bytes.data(), bytes.length()) : std::string();
  if (word.size() != kKeywordSize ||
      StoreKeyword(".", word, m_inForce) == KeywordStore::kBadLength) {
    UserPrompt::Current().ShowMessage(Tx(kKeywordLengthMessage));
    return;
  }
  SetReturnCode(wxID_OK);
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

}  // namespace qv
