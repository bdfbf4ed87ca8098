// The document: the path of the image chosen for an upgrade.
//
// One document lives for the whole run: New and Open reuse it (CUpgradeDocManager), so the
// chosen path survives them. It stores nothing in files: opening reads nothing, and saving
// is refused, so no file is ever overwritten. GUI thread only.
#pragma once

#include <wx/docview.h>

#include <string>

namespace qv {

class CUpgradeDoc : public wxDocument {
 public:
  std::string m_strImagePath;  // as chosen in the image information dialog
  std::string m_imagePath;     // the image the find-and-upgrade command sends; any length

  // Opening checks only that the file can be opened for reading.
  bool DoOpenDocument(const wxString& file) override;
  bool DoSaveDocument(const wxString& file) override;
  bool Save() override { return false; }
  bool SaveAs() override { return false; }
  bool IsModified() const override { return false; }

 private:
  wxDECLARE_DYNAMIC_CLASS(CUpgradeDoc);
};

}  // namespace qv
