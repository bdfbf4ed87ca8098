#include "app/dialog_template.h"

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "app/resources.h"
#include "app/window_place.h"
#include "platform/directory.h"

namespace qv {
namespace {

wxXmlResource& Templates() {
  static wxXmlResource* res = [] {
    auto* r = new wxXmlResource(wxXRC_USE_LOCALE);
    r->InitAllHandlers();
    const EmbeddedFile* file = FindEmbeddedFile("workflow_dialogs.xrc");
    wxMemoryInputStream in(file ? file->data : nullptr, file ? file->size : 0);
    auto* doc = new wxXmlDocument(in);
    if (!file || !doc->IsOk() || !r->LoadDocument(doc, "workflow_dialogs.xrc")) {
      wxLogError("The workflow dialog templates cannot be read.");
    }
    return r;
  }();
  return *res;
}

}  // namespace

bool LoadDialogTemplate(wxDialog& dlg, const char* name, int xDu, int yDu, int widthDu,
                        int heightDu) {
  // A child of the main window when it shows, so that the window system keeps it and the
  // boxes that follow it together in front of the main window.
  if (!Templates().LoadDialog(&dlg, ShownMainWindow(), name)) return false;
  dlg.SetClientSize(dlg.ConvertDialogToPixels(wxSize(widthDu, heightDu)));
  // Over the main window when it shows; the template's place, on the screen, before it does.
  if (ShownMainWindow() != nullptr) {
    CentreOverMainWindow(dlg);
  } else {
    const wxPoint at = dlg.ConvertDialogToPixels(wxPoint(xDu, yDu));
    dlg.Move(wxPoint(std::max(at.x, 0), std::max(at.y, 0)));
  }
  return true;
}

bool RestoreStartDir(const std::string& startDir) {
  return startDir.empty() || SetCurrentDir(startDir);
}

}  // namespace qv
