// The cache folder and write checks over Win32 calls. The cache is the user's local
// application data (%LOCALAPPDATA%), which stays on this machine and is not roamed.
#include <windows.h>

#include <cstdlib>

#include "platform/user_cache.h"

namespace qv {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:\..." or "\\server\...".
bool IsAbsolute(const char* path) {
  if (path == nullptr) return false;
  const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && IsSeparator(path[2]);
  return drive || (IsSeparator(path[0]) && IsSeparator(path[1]));
}

bool IsDirectory(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ParentOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1])) --end;
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  while (end > 1 && IsSeparator(path[end - 1]) && path[end - 2] != ':') --end;
  return path.substr(0, end);
}

}  // namespace

std::string UserCacheDir() {
  if (const char* local = std::getenv("LOCALAPPDATA"); IsAbsolute(local)) return local;
  if (const char* profile = std::getenv("USERPROFILE"); IsAbsolute(profile)) {
    return std::string(profile) + "\\AppData\\Local";
  }
  return "";
}

// Windows keeps no folder of its own for state: the local application data holds it too.
std::string UserStateDir() { return UserCacheDir(); }

bool CanWriteFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    // Whether this account may write is the file's security's answer: ask by opening.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  // A new file: its folder takes it when a file of our own can be made and removed there.
  std::string dir = ParentOf(path);
  if (dir.empty()) dir = ".";
  if (!IsDirectory(dir)) return false;
  char probe[MAX_PATH];
  if (GetTempFileNameA(dir.c_str(), "qv", 0, probe) == 0) return false;
  DeleteFileA(probe);
  return true;
}

std::string CanonicalPath(const std::string& path) {
  HANDLE h = CreateFileA(path.empty() ? "." : path.c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  char buf[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= sizeof buf) return "";
  std::string out(buf, n);
  // The long-path form's "\\?\" prefix is not part of the name a user knows.
  if (out.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + out.substr(8);
  if (out.rfind("\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  if (IsDirectory(dir)) return true;
  const std::string parent = ParentOf(dir);
  if (!parent.empty() && parent != dir && !IsDirectory(parent) && !MakeDirectories(parent)) {
    return false;
  }
  return (CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) &&
         IsDirectory(dir);
}

}  // namespace qv
