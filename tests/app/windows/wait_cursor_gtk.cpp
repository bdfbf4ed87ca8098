#include "tests/app/windows/wait_cursor.h"

// The toolkit's own headers are not needed for three calls.
extern "C" {
GdkWindow* gtk_widget_get_window(GtkWidget* widget);
GdkCursor* gdk_window_get_cursor(GdkWindow* window);
int gdk_cursor_get_cursor_type(GdkCursor* cursor);
}

namespace qv::test {

bool WaitCursorOver(wxWindow& window) {
  constexpr int kGdkWatch = 150;  // GDK_WATCH
  GdkWindow* gdk = window.GetHandle() ? gtk_widget_get_window(window.GetHandle()) : nullptr;
  GdkCursor* cursor = gdk ? gdk_window_get_cursor(gdk) : nullptr;
  return cursor && gdk_cursor_get_cursor_type(cursor) == kGdkWatch;
}

}  // namespace qv::test
