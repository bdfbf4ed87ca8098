// The resources built into the binary: XRC dialog templates and pictures from res/.
//
// LoadResources makes them reachable once per process: every file under the "memory:"
// file system, every XRC file loaded into wxXmlResource. GUI thread, after wx is up.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <string>

namespace qv {

// Loads everything once; later calls do nothing. False when an XRC file does not load.
bool LoadResources();
// A picture by its file name in res/ ("view_137.png"); an invalid bitmap when missing.
wxBitmap LoadPicture(const std::string& name);
// Icon 128.
wxIcon ProgramIcon();

}  // namespace qv
