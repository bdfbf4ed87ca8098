#include "app/about_dlg.h"

#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "platform/i18n.h"
#include "platform/version.h"

namespace qv {

CAboutDlg::CAboutDlg(wxWindow* parent) {
  if (!wxXmlResource::Get()->LoadDialog(this, parent, "100")) return;
  // The template's version line has a %s for the build's version, so that the catalogues
  // need no new text for a new version; wx has translated the line as it loaded it.
  if (auto* line = dynamic_cast<wxStaticText*>(FindWindow(1006))) {
    line->SetLabel(wxString::FromUTF8(FillIn(line->GetLabel().utf8_string(), {QV_VERSION})));
  }
}

}  // namespace qv
