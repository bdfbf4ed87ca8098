// The cache folder over Win32 calls. The cache is the user's local
// application data (%LOCALAPPDATA%), which stays on this machine and is not roamed.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/user_cache.h"
#include "platform/win_path.h"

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

DWORD Attributes(const std::string& path) {
  const std::wstring wide = WidePath(path);
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

bool IsDirectory(const std::string& path) {
  const DWORD a = Attributes(path);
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

namespace {

// The absolute form of `path` with "." and ".." resolved and short names made long, for where
// the system cannot name an open file's path (wine, past MAX_PATH); links stay as they are.
std::string FullLongPath(const std::wstring& wide) {
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return "";
  std::wstring full(size, L'\0');
  const DWORD used = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (used == 0 || used >= size) return "";
  full.resize(used);
  const DWORD longSize = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (longSize > 0) {
    std::wstring longer(longSize, L'\0');
    const DWORD got = GetLongPathNameW(full.c_str(), longer.data(), longSize);
    if (got > 0 && got < longSize) full.assign(longer.data(), got);
  }
  return WithoutLongPrefix(NarrowName(full));
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  const std::wstring wide = WidePath(path.empty() ? "." : path);
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::wstring buf(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                            FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return FullLongPath(wide);
  buf.resize(n);
  // The long form's prefix is not part of the name a user knows.
  return WithoutLongPrefix(NarrowName(buf));
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  if (IsDirectory(dir)) return true;
  const std::string parent = ParentOf(dir);
  if (!parent.empty() && parent != dir && !IsDirectory(parent) && !MakeDirectories(parent)) {
    return false;
  }
  return (CreateDirectoryW(WidePath(dir).c_str(), nullptr) ||
          GetLastError() == ERROR_ALREADY_EXISTS) &&
         IsDirectory(dir);
}

}  // namespace qv
