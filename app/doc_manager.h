// The document manager of the one-document shell.
//
// The first document is made by the framework, with its frame and view (whose making binds
// the adapter). After that New and Open, a dropped file and a recent file all reuse that
// document and view: Open records the chosen path and adds it to the recent-file list, as
// the first document does with a file named at start, whatever its name; both
// run the view's initial update again. Nothing of the document's data is reset. While the
// find-and-upgrade command runs both are refused. The recent-file list holds 3 entries. GUI thread
// only.
#pragma once

#include <wx/docview.h>

namespace qv {

class CUpgradeView;

class CUpgradeDocManager : public wxDocManager {
 public:
  // The base constructor would make the file history before this class's override of
  // OnCreateFileHistory exists; it is made here instead.
  CUpgradeDocManager() : wxDocManager(0, false) { Initialize(); }

  wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
  wxFileHistory* OnCreateFileHistory() override;
  // The one template, whatever the file's name: a file named on the command line, dropped or
  // chosen opens as any other.
  wxDocTemplate* FindTemplateForPath(const wxString& path) override;
  void OnOpenFileFailure() override {}
  // The one view, or nullptr before the first document is made.
  CUpgradeView* View() const;
};

}  // namespace qv
