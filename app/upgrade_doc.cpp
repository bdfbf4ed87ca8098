#include "app/upgrade_doc.h"

#include <fstream>

namespace qv {

wxIMPLEMENT_DYNAMIC_CLASS(CUpgradeDoc, wxDocument);

bool CUpgradeDoc::DoOpenDocument(const wxString& file) {
  std::ifstream in(std::string(file.fn_str()), std::ios::binary);
  return static_cast<bool>(in);
}

bool CUpgradeDoc::DoSaveDocument(const wxString&) { return false; }

}  // namespace qv
