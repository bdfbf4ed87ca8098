/*
 * Asks for an image file, reads its identity and lists the result, all before the window shows.
 * DoModal stops at the first step that fails, so the dialog runs only over a filled list. Each
 * entry keeps its full text as client data, which LineText reads back.
 */
#include "app/image_info/image_info_dlg.h"

#include <wx/clntdata.h>
#include <wx/listbox.h>

#include "app/command_ids.h"
#include "app/dialog_template.h"
#include "app/modal_run.h"
#include "app/translation.h"
#include "image/image_info.h"
#include "platform/user_prompt.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv {

CImageInfoDlg::CImageInfoDlg(std::string& imagePath, const Keyword& keyword)
    : m_imagePath(imagePath), m_keyword(keyword) {
  if (LoadDialogTemplate(*this, "CImageInfoDlg", 0, 0, 187, 159)) {
    m_list = wxStaticCast(FindWindow(1014), wxListBox);
  }
}

int CImageInfoDlg::DoModal() {
  // m_list stays null when the template did not load; it is tested first because OnInitDialog uses
  // it unchecked.
  if (!m_list || !OnInitDialog()) return wxID_CANCEL;
  return RunModal(*this);
}

bool CImageInfoDlg::OnInitDialog() {
  std::string& imagePath = m_imagePath;
  std::optional<std::string> chosen =
      UserPrompt::Current().FileOpen(Tx(kPromptOpen), Tx(kOpenFilter));
  if (!chosen) {
    imagePath.clear();
    return false;
  }
  imagePath = *chosen;
  TransferDataToWindow();

  IdentityRecord rec;
  std::optional<std::string> date;
  // The date is asked for only once the header has been read, so an empty date covers both
  // failures with one message.
  if (TargetDevice::GetImageIdentity(imagePath, m_keyword, rec) == 0)
    date = FileDateText(imagePath);
  if (!date) {
    UserPrompt::Current().ShowMessage(Tx(kMsgFileAccessError));
    return false;
  }
  m_list->Clear();
  for (const std::string& line : ImageInfoLines(rec, *date)) {
    // A GTK list draws a line feed as a second, empty line: show the field alone.
    std::string shown = line;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    m_list->Append(wxString::FromUTF8(shown), new wxStringClientData(wxString::FromUTF8(line)));
  }
  return true;
}

std::string CImageInfoDlg::LineText(unsigned i) const {
  // The cast holds because OnInitDialog adds each entry with a wxStringClientData.
  auto* data = static_cast<wxStringClientData*>(m_list->GetClientObject(i));
  return data ? data->GetData().ToStdString(wxConvUTF8) : std::string();
}

}  // namespace qv
