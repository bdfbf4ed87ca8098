// The resources built into the binary: XRC dialog templates and pictures from res/.
//
// LoadResources makes them reachable once per process: every file under the "memory:"
// file system, every XRC file loaded into wxXmlResource. GUI thread, after wx is up.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// One file of res/, as res/embed.cmake builds it into the binary.
struct EmbeddedFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// The embedded file named `name` ("workflow_dialogs.xrc"), or nullptr.
const EmbeddedFile* FindEmbeddedFile(std::string_view name);

// Loads everything once; later calls do nothing. False when an XRC file does not load.
bool LoadResources();
// A picture by its file name in res/ ("view_137.png"); an invalid bitmap when missing.
wxBitmap LoadPicture(const std::string& name);
// Icon 128.
wxIcon ProgramIcon();

}  // namespace qv
