#include "app/upgrade_doc.h"

#include <fstream>

namespace qv {

wxIMPLEMENT_DYNAMIC_CLASS(CUpgradeDoc, wxDocument);

bool CUpgradeDoc::DoOpenDocument(const wxString& file) {
  // The name in the file system's own encoding, narrow or wide as the system has it.
  std::ifstream in(file.fn_str(), std::ios::binary);
  return static_cast<bool>(in);
}

bool CUpgradeDoc::DoSaveDocument(const wxString&) { return false; }

}  // namespace qv
