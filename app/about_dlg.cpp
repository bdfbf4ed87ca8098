#include "app/about_dlg.h"

#include <wx/xrc/xmlres.h>

namespace qv {

CAboutDlg::CAboutDlg(wxWindow* parent) { wxXmlResource::Get()->LoadDialog(this, parent, "100"); }

}  // namespace qv
