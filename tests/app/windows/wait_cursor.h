// Whether the wait cursor shows over a window, as the toolkit of each system keeps it.
#pragma once

#include <wx/window.h>

namespace qv::test {

// True when `window`, a top-level window, shows the wait cursor; its children inherit it.
bool WaitCursorOver(wxWindow& window);

}  // namespace qv::test
