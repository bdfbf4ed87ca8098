// Runs the program's modal dialogs (the shell's, the adapter choice and the workflow's), so
// that tests can drive them instead of blocking.
//
// RunModal shows a dialog modally unless a test installed a runner, which gets the
// constructed, hidden dialog, may run its initialisation and handlers, and returns the
// result the dialog would have ended with (wxID_OK, wxID_CANCEL). One runner serves every
// layer above this one. GUI thread only.
#pragma once

#include <functional>

class wxDialog;

namespace qv {

using ModalRunner = std::function<int(wxDialog& dialog)>;

int RunModal(wxDialog& dialog);
// Shows `dialog` without disabling the other windows and runs the events until it is hidden
// (closed, cancelled); returns its return code. The main window's close box and menu stay
// live, so a close asked there reaches the program's deferral. The same runner stands in.
int RunUntilClosed(wxDialog& dialog);
// Installs `runner`; an empty one restores ShowModal.
void SetModalRunner(ModalRunner runner);

}  // namespace qv
