/*
 * Translates the program's prompt types into wxWidgets flags and the results back; both calls are
 * modal and return once the user has answered.
 */
#include "app/wx_user_prompt.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "app/window_place.h"

namespace qv {

PromptAnswer WxUserPrompt::ShowMessage(const std::string& text, PromptStyle style) {
  long flags = style.buttons == PromptButtons::kYesNo ? wxYES_NO : wxOK;
  switch (EffectiveIcon(style)) {
    case PromptIcon::kExclamation:
      flags |= wxICON_EXCLAMATION;
      break;
    case PromptIcon::kInformation:
      flags |= wxICON_INFORMATION;
      break;
    case PromptIcon::kQuestion:
      flags |= wxICON_QUESTION;
      break;
    // Said outright, since wxWidgets otherwise chooses an icon itself, such as a question mark
    // beside wxYES_NO.
    case PromptIcon::kDefault:
      flags |= wxICON_NONE;
      break;
  }
  // Over the main window and in front of the program's other windows (the progress window),
  // which are its children too.
  int answer = wxMessageBox(wxString::FromUTF8(text), kPromptCaption, flags, ShownMainWindow());
  switch (answer) {
    case wxYES:
      return PromptAnswer::kYes;
    case wxNO:
      return PromptAnswer::kNo;
    // A box dismissed without a choice counts as No to a question, so it never passes for consent;
    // a plain message has only OK to give.
    case wxCANCEL:
      return style.buttons == PromptButtons::kYesNo ? PromptAnswer::kNo : PromptAnswer::kOk;
    default:
      return PromptAnswer::kOk;
  }
}

std::optional<std::string> WxUserPrompt::FileOpen(const std::string& title,
                                                  const std::string& filter) {
  wxFileDialog dlg(nullptr, wxString::FromUTF8(title), wxEmptyString, wxEmptyString,
                   wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  // Cancelling yields no value, which the caller can tell from a path.
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  // The string copies the UTF-8 bytes before the temporary buffer and the dialog go.
  return std::string(dlg.GetPath().utf8_str());
}

}  // namespace qv
