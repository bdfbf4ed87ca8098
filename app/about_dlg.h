// The About box (template 100), its version line filled in with the build's version. GUI
// thread only; needs the resources loaded.
#pragma once

#include <wx/dialog.h>

namespace qv {

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent);
};

}  // namespace qv
