/*
 * Builds the shell in a fixed order: manager, template, frame, first document. The template holds
 * the view setup from the start, but its frame is filled in only once the frame exists; creating
 * the document then makes the view from that setup. When a step fails the frame is destroyed,
 * while the manager still goes back to the caller to delete.
 */
#include "app/shell.h"

#include <wx/config.h>

#include "app/command_ids.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "app/upgrade_doc.h"
#include "app/upgrade_view.h"

namespace qv {
namespace {

// The one template; its views are made with what the shell hands them.
class CUpgradeDocTemplate final : public wxDocTemplate {
 public:
  CUpgradeDocTemplate(wxDocManager* manager, ViewSetup setup)
      : wxDocTemplate(manager, "Quorvel Files (*.bin)", "*.bin", "", "bin", "Quorvel Document",
                      "Quorvel View", CLASSINFO(CUpgradeDoc), CLASSINFO(CUpgradeView)),
        setup_(std::move(setup)) {}
  void SetFrame(wxFrame* frame) { setup_.frame = frame; }

 protected:
  wxView* DoCreateView() override { return new CUpgradeView(setup_); }

 private:
  ViewSetup setup_;
};

}  // namespace

ShellParts CreateShell(const std::string& path, ViewSetup setup) {
  ShellParts parts;
  parts.docManager = new CUpgradeDocManager;
  auto* tmpl = new CUpgradeDocTemplate(parts.docManager, std::move(setup));
  parts.docManager->SetMaxDocsOpen(1);
  if (wxConfigBase* config = wxConfigBase::Get()) parts.docManager->FileHistoryLoad(*config);

  auto* frame = new CMainFrame(parts.docManager);
  if (!frame->Created()) {
    frame->Destroy();
    return parts;
  }
  // Must come before CreateDocument: the view's OnCreate refuses a setup without a frame.
  tmpl->SetFrame(frame);
  // wxDOC_SILENT opens the given path without a file selector.
  wxDocument* doc = path.empty()
                        ? parts.docManager->CreateDocument(wxString(), wxDOC_NEW)
                        : parts.docManager->CreateDocument(wxString::FromUTF8(path), wxDOC_SILENT);
  if (doc == nullptr) {
    frame->Destroy();
    return parts;
  }
  parts.frame = frame;
  return parts;
}

}  // namespace qv
