#include "app/shell.h"

#include <wx/config.h>

#include "app/command_ids.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "app/upgrade_doc.h"
#include "app/upgrade_view.h"

namespace qv {

ShellParts CreateShell(const std::string& path) {
  ShellParts parts;
  parts.docManager = new CUpgradeDocManager;
  auto* tmpl = new wxDocTemplate(parts.docManager, "Quorvel Files (*.bin)", "*.bin", "", "bin",
                                 "Quorvel Document", "Quorvel View", CLASSINFO(CUpgradeDoc),
                                 CLASSINFO(CUpgradeView));
  (void)tmpl;
  parts.docManager->SetMaxDocsOpen(1);
  if (wxConfigBase* config = wxConfigBase::Get()) parts.docManager->FileHistoryLoad(*config);

  auto* frame = new CMainFrame(parts.docManager);
  if (!frame->Created()) {
    frame->Destroy();
    return parts;
  }
  CUpgradeView::SetHostFrame(frame);
  wxDocument* doc = path.empty()
                        ? parts.docManager->CreateDocument(wxString(), wxDOC_NEW)
                        : parts.docManager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
  if (doc == nullptr) {
    CUpgradeView::SetHostFrame(nullptr);
    frame->Destroy();
    return parts;
  }
  parts.frame = frame;
  return parts;
}

}  // namespace qv
