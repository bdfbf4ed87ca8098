// wxMSW 3.2 declares the two cursors of wxBusyCursorSuspender but defines them only for the
// other ports; the suspender shows the arrow over a dialog that a busy command opens.
#include <wx/cursor.h>
#include <wx/utils.h>

const wxCursor& wxBusyCursor::GetStoredCursor() { return *wxSTANDARD_CURSOR; }

const wxCursor wxBusyCursor::GetBusyCursor() { return wxCursor(wxCURSOR_WAIT); }
