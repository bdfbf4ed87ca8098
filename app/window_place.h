// Where the program's own windows open: over the main window, within the screen's work area.
// The dialogs are made with no parent, so the toolkit would put them in a corner of the
// screen. GUI thread only.
#pragma once

class wxTopLevelWindow;
class wxWindow;

namespace qv {

// The main window when it is on the screen, else nullptr.
wxWindow* ShownMainWindow();

// Moves `window` (its size set) so that it is centred over the shown main window, or over
// the screen when there is none, then kept inside the work area of that screen. `down` is
// where its centre goes in the main window's height (0.5: the middle).
void CentreOverMainWindow(wxTopLevelWindow& window, double down = 0.5);

}  // namespace qv
