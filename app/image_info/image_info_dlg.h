// CImageInfoDlg: "Informazioni File BIN" (template 146), the image chosen by hand from the
// device list's "&Files" button.
//
// OnInitDialog asks for the file through the UserPrompt seam, writes the document's image
// path and fills the sorted list 1014 with the image's thirteen information lines; DoModal
// shows the dialog only when that succeeded. The object lives for one run of OnFiles.
// GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "image/keyword.h"

class wxListBox;

namespace qv {

class CImageInfoDlg final : public wxDialog {
 public:
  // Loads template 146 with no parent; the window stays hidden. The chosen file goes into
  // `imagePath` (the document's), which must outlive the dialog; its header is found by
  // `keyword` (or the default).
  CImageInfoDlg(std::string& imagePath, const Keyword& keyword);

  // Runs OnInitDialog and, when it passed, the dialog modally (RunModal). wxID_OK when the
  // user confirmed the image; wxID_CANCEL for Annulla, a cancelled file choice or a file without a
  // header.
  int DoModal();

  // The work before the dialog shows. File choice cancelled: the image path is emptied,
  // false. Otherwise the path becomes the chosen file, whatever its length; no header (or no
  // readable date): "File Access Error !", false, the path kept. Else the list holds the
  // thirteen lines, true. Each line is shown without the line feed that ends its text; the
  // whole text is the item's client data.
  bool OnInitDialog();

  // The text of list entry `i` as added, line feed included.
  std::string LineText(unsigned i) const;

  wxListBox* m_list = nullptr;  // 1014

 private:
  std::string& m_imagePath;
  Keyword m_keyword;
};

}  // namespace qv
