#include <windows.h>

#include "tests/app/windows/wait_cursor.h"

namespace qv::test {

// The busy cursor is the thread's, set for every window at once.
bool WaitCursorOver(wxWindow&) { return ::GetCursor() == ::LoadCursor(nullptr, IDC_WAIT); }

}  // namespace qv::test
