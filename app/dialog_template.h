// The workflow windows' dialog templates (res/workflow_dialogs.xrc, compiled in) and the
// document state they share with the shell.
//
// The templates live in a resource object of their own, so they load whatever the
// application has done with the global one. GUI thread only.
#pragma once

#include <string>

class wxDialog;

namespace qv {

// Creates `dlg` from the template `name` with no parent, at (`xDu`, `yDu`) with a client
// area of `widthDu` x `heightDu` dialog units as the template gives them. The window stays
// hidden. False when the template cannot be loaded.
bool LoadDialogTemplate(wxDialog& dlg, const char* name, int xDu, int yDu, int widthDu,
                        int heightDu);

// The document's image path: the installed shell's, or one kept here when there is none.
std::string& DocumentImagePath();

// Sets the working directory back to the view's start directory (nothing without a shell
// or with an empty one). False when the change fails.
bool RestoreStartDir();

}  // namespace qv
