// The command's dialog templates (res/workflow_dialogs.xrc, compiled in) and the return to
// the start directory they share.
//
// The templates live in a resource object of their own, so they load whatever the
// application has done with the global one. GUI thread only.
#pragma once

#include <string>

class wxDialog;

namespace qv {

// Creates `dlg` from the template `name` (a child of the main window when it shows, else with
// no parent), with a client area of `widthDu` x
// `heightDu` dialog units as the template gives them, centred over the main window (at
// (`xDu`, `yDu`) on the screen while there is none). The window stays hidden. False when the
// template cannot be loaded.
bool LoadDialogTemplate(wxDialog& dlg, const char* name, int xDu, int yDu, int widthDu,
                        int heightDu);

// Sets the working directory back to the view's start directory `startDir` (nothing when it
// is empty). False when the change fails.
bool RestoreStartDir(const std::string& startDir);

}  // namespace qv
