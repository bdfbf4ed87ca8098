// wxFileConfig reads the file from a stream and so never writes it itself: its own writer
// keeps an old file's mode (0644 stays 0644) and takes a link's target's.
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <optional>
#include <string>

#include "app/settings_store.h"
#include "platform/replace_file.h"

namespace qv {
namespace {

class PrivateFileConfig : public wxFileConfig {
 public:
  PrivateFileConfig(wxInputStream& in, std::string path)
      : wxFileConfig(in), path_(std::move(path)) {}
  // The toolkit's own destructor writes nothing: the store has no file of its own.
  ~PrivateFileConfig() override { PrivateFileConfig::Flush(); }

  bool Flush(bool = false) override {
    const std::string text = Text();
    if (saved_ && text == *saved_) return true;
    std::string error;
    if (!ReplaceWholeFile(path_, text, FileAccess::kPrivate, error)) {
      wxLogWarning("%s", wxString::FromUTF8(error));
      return false;
    }
    saved_ = text;
    return true;
  }

 private:
  std::string Text() {
    wxMemoryOutputStream out;
    Save(out, wxConvUTF8);
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());
    return text;
  }

  std::string path_;
  // What the file holds, once this store wrote it: until then it is written at the first
  // flush, so that an older list of mode 0644, or a link there, is replaced.
  std::optional<std::string> saved_;
};

}  // namespace

std::unique_ptr<wxConfigBase> MakeSettingsStore(const wxString& appName, const wxString&,
                                                const std::string& file) {
  const std::string path =
      file.empty() ? std::string(wxFileConfig::GetLocalFileName(appName).fn_str()) : file;
  const wxString name(path.c_str(), *wxConvFileName);
  // What a link planted there leads to is neither read nor written: the first save
  // replaces the link with a file of the user's own.
  wxLogNull quiet;
  if (wxFileName(name).Exists(wxFILE_EXISTS_REGULAR | wxFILE_EXISTS_NO_FOLLOW)) {
    wxFileInputStream in(name);
    if (in.IsOk()) return std::make_unique<PrivateFileConfig>(in, path);
  }
  wxMemoryInputStream none("", 0);
  return std::make_unique<PrivateFileConfig>(none, path);
}

}  // namespace qv
