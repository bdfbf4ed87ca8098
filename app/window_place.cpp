/*
 * Works out a window's top-left corner in screen coordinates, from the main window or the work
 * area, and clamps it before the move.
 */
#include "app/window_place.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace qv {

wxWindow* ShownMainWindow() {
  wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  return main != nullptr && main->IsShown() ? main : nullptr;
}

void CentreOverMainWindow(wxTopLevelWindow& window, double down) {
  wxWindow* main = ShownMainWindow();
  // A main window being placed itself is centred on its screen instead.
  if (main == &window) main = nullptr;
  const int screen = wxDisplay::GetFromWindow(main ? main : &window);
  const wxRect area =
      wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea();
  const wxRect over = main ? main->GetScreenRect() : area;
  const wxSize size = window.GetSize();
  // A main window at x 100 and 800 wide puts a 400 wide window at 100 + 200 = 300.
  wxPoint at(over.x + (over.width - size.x) / 2,
             over.y + static_cast<int>(over.height * down) - size.y / 2);
  // Within the work area; a window larger than it keeps its top-left corner there.
  at.x = std::max(area.x, std::min(at.x, area.GetRight() + 1 - size.x));
  // GetBottom is the last row inside, hence the + 1.
  at.y = std::max(area.y, std::min(at.y, area.GetBottom() + 1 - size.y));
  window.Move(at);
}

}  // namespace qv
