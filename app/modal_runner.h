// Runs the shell's modal dialogs, so that tests can drive them instead of blocking.
//
// RunModal shows a dialog modally unless a test installed a runner, which gets the
// constructed dialog (not shown), may initialise it and call its handlers, and returns the
// result the dialog would have ended with. GUI thread only.
#pragma once

#include <functional>

class wxDialog;

namespace qv {

using ModalRunner = std::function<int(wxDialog& dialog)>;

int RunModal(wxDialog& dialog);
// Installs `runner`; an empty one restores ShowModal.
void SetModalRunner(ModalRunner runner);

}  // namespace qv
