// Runs the workflow's modal dialogs, so that tests can drive them instead of blocking.
//
// RunWorkflowModal shows a dialog modally unless a test installed a runner, which gets the
// constructed, hidden dialog, may run its initialisation and handlers, and returns the
// result the dialog would have ended with (wxID_OK, wxID_CANCEL). GUI thread only.
#pragma once

#include <functional>

class wxDialog;

namespace qv {

using WorkflowModalRunner = std::function<int(wxDialog& dialog)>;

int RunWorkflowModal(wxDialog& dialog);
// Installs `runner`; an empty one restores ShowModal.
void SetWorkflowModalRunner(WorkflowModalRunner runner);

}  // namespace qv
