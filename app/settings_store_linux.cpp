// wxFileConfig reads the file from a stream and so never writes it itself: its own writer
// keeps an old file's mode (0644 stays 0644) and takes a link's target's.
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "app/settings_store.h"
#include "platform/replace_file.h"

namespace qv {
namespace {

class PrivateFileConfig : public wxFileConfig {
 public:
  PrivateFileConfig(wxInputStream& in, std::string path)
      : wxFileConfig(in), path_(std::move(path)) {
    saved_ = Text();
  }
  // The toolkit's own destructor writes nothing: the store has no file of its own.
  ~PrivateFileConfig() override { PrivateFileConfig::Flush(); }

  bool Flush(bool = false) override {
    const std::string text = Text();
    if (text == saved_) return true;
    std::string error;
    if (!ReplaceFile(path_, text, FileAccess::kPrivate, error)) {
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
  std::string saved_;  // what the file holds, as Save gives it
};

}  // namespace

std::unique_ptr<wxConfigBase> MakeSettingsStore(const wxString& appName, const wxString&,
                                                const std::string& file) {
  const std::string path =
      file.empty() ? std::string(wxFileConfig::GetLocalFileName(appName).fn_str())
                   : file;
  const wxString name(path.c_str(), *wxConvFileName);
  if (wxFileExists(name)) {
    wxLogNull quiet;
    wxFileInputStream in(name);
    if (in.IsOk()) return std::make_unique<PrivateFileConfig>(in, path);
  }
  wxMemoryInputStream none("", 0);
  return std::make_unique<PrivateFileConfig>(none, path);
}

}  // namespace qv
