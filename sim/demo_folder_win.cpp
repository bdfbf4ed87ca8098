// On Windows the temporary folder is the user's own (under the profile), so a folder there
// is ours unless it is a link planted to lead elsewhere.
#include <windows.h>

#include "platform/win_path.h"
#include "sim/demo_folder.h"
#include "sim/demo_setup.h"

namespace qv {

bool MakeOwnFolder(const std::string& dir, std::string& error) {
  if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    error = "cannot create " + dir + ": " + Win32ErrorText(GetLastError());
    return false;
  }
  const DWORD a = GetFileAttributesA(dir.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    error = "cannot read " + dir + ": " + Win32ErrorText(GetLastError());
    return false;
  }
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    error = dir + " is not a private folder of this user; remove it or use -C DIR";
    return false;
  }
  return true;
}

std::string DefaultDemoDirectory() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buf, buf);
  std::string base = n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".\\");
  if (base.back() != '\\' && base.back() != '/') base += '\\';
  return base + "quorvel-demo";
}

std::string DefaultDemoDirectoryHelp() { return "%TEMP%\\quorvel-demo"; }

}  // namespace qv
