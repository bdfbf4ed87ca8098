/*
 * Keeps the program to one document and one view: the first request creates them and later ones
 * reuse them. On an existing document, New only reruns the view's initial update, while Open first
 * loads the given path or asks for one. View finds the single view through the document list.
 */
#include "app/doc_manager.h"

#include "app/command_ids.h"
#include "app/translation.h"
#include "app/upgrade_doc.h"
#include "app/upgrade_view.h"
#include "platform/user_prompt.h"

namespace qv {

CUpgradeView* CUpgradeDocManager::View() const {
  const wxList& docs = const_cast<CUpgradeDocManager*>(this)->GetDocuments();
  if (docs.empty()) return nullptr;
  return wxDynamicCast(static_cast<wxDocument*>(docs.front())->GetFirstView(), CUpgradeView);
}

wxDocument* CUpgradeDocManager::CreateDocument(const wxString& path, long flags) {
  if (CUpgradeView* view = View(); view && view->Busy()) return nullptr;
  // There is no current document while no view is active, so the first in the list stands in.
  wxDocument* doc = GetCurrentDocument();
  if (doc == nullptr && !GetDocuments().empty())
    doc = static_cast<wxDocument*>(GetDocuments().front());
  if (doc == nullptr) {
    doc = wxDocManager::CreateDocument(path, flags);
    if (doc == nullptr) return nullptr;
    // The base adds only names that end as the template's filter does; a file named at
    // start goes into the list as Open puts any file there.
    if (!(flags & wxDOC_NEW) && !path.empty()) AddFileToHistory(path);
  } else if (!(flags & wxDOC_NEW)) {
    wxString chosen = path;
    if (chosen.empty()) {
      std::optional<std::string> file =
          UserPrompt::Current().FileOpen(Tx(kPromptOpen), Tx(kOpenFilter));
      if (!file) return nullptr;
      chosen = wxString::FromUTF8(*file);
    }
    // A failed open returns before the history and the view are touched.
    if (!doc->OnOpenDocument(chosen)) return nullptr;
    AddFileToHistory(chosen);
  }
  if (auto* view = wxDynamicCast(doc->GetFirstView(), CUpgradeView)) view->OnInitialUpdate();
  return doc;
}

// A path that fits no template's filter still gets the first template; null remains only when none
// is registered.
wxDocTemplate* CUpgradeDocManager::FindTemplateForPath(const wxString& path) {
  if (wxDocTemplate* byName = wxDocManager::FindTemplateForPath(path)) return byName;
  return GetTemplates().empty() ? nullptr : static_cast<wxDocTemplate*>(GetTemplates().front());
}

wxFileHistory* CUpgradeDocManager::OnCreateFileHistory() {
  return new wxFileHistory(kFileHistorySize);
}

}  // namespace qv
