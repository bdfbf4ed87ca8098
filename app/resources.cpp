/*
 * Registers the embedded files with wx and decodes pictures from them. LoadResources fills the
 * memory file system and then the XRC registry, while LoadPicture looks its bytes up directly and
 * so does not depend on that having run.
 */
#include "app/resources.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/xrc/xmlres.h>

#include <cstring>

namespace qv {

extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;

namespace {

bool EndsWith(const char* s, const char* tail) {
  size_t n = std::strlen(s), m = std::strlen(tail);
  // The length test comes first, so a string shorter than the tail never moves the pointer before
  // its start.
  return n >= m && std::strcmp(s + n - m, tail) == 0;
}

}  // namespace

const EmbeddedFile* FindEmbeddedFile(std::string_view name) {
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    if (name == kEmbeddedFiles[i].name) return &kEmbeddedFiles[i];
  }
  return nullptr;
}

bool LoadResources() {
  static bool loaded = false;
  static bool ok = true;
  if (loaded) return ok;
  // Set before the work, so a failed load is remembered in ok and not repeated, which would add
  // the handlers again.
  loaded = true;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxFileSystem::AddHandler(new wxMemoryFSHandler);
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    wxMemoryFSHandler::AddFile(kEmbeddedFiles[i].name, kEmbeddedFiles[i].data,
                               kEmbeddedFiles[i].size);
  }
  wxXmlResource::Get()->InitAllHandlers();
  // A second pass, so that every file is registered before the first XRC loads; one failure does
  // not stop the rest.
  for (size_t i = 0; i < kEmbeddedFileCount; ++i) {
    if (EndsWith(kEmbeddedFiles[i].name, ".xrc") &&
        !wxXmlResource::Get()->Load(wxString("memory:") + kEmbeddedFiles[i].name)) {
      ok = false;
    }
  }
  return ok;
}

wxBitmap LoadPicture(const std::string& name) {
  const EmbeddedFile* file = FindEmbeddedFile(name);
  if (!file) return wxBitmap();
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxMemoryInputStream in(file->data, file->size);
  wxImage image(in, wxBITMAP_TYPE_PNG);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon ProgramIcon() {
  wxIcon icon;
  wxBitmap bitmap = LoadPicture("icon_128.png");
  if (bitmap.IsOk()) icon.CopyFromBitmap(bitmap);
  return icon;
}

}  // namespace qv
