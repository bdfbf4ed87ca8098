#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include "tests/app/screen_grab.h"

namespace qv::test {

// A copy of the screen's pixels through GDI, as any Windows program can read them.
bool GrabScreen(const std::string& png) {
  wxScreenDC screen;
  const wxSize size = screen.GetSize();
  wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
  wxMemoryDC memory(bitmap);
  if (!memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, 0, 0)) return false;
  memory.SelectObject(wxNullBitmap);
  return bitmap.SaveFile(png, wxBITMAP_TYPE_PNG);
}

}  // namespace qv::test
