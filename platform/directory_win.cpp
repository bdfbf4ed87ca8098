// Current directory, directory listing and file dates over Win32 calls.
#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/win_path.h"

namespace qv {
namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& tail) {
  if (name.size() < tail.size()) return false;
  return EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - tail.size()), tail);
}

struct Entry {
  std::string name;
  bool regular;
};

// The entries of `dir` in listing order, without "." and "..". Empty when unreadable.
std::vector<Entry> ListEntries(const std::string& dir) {
  std::vector<Entry> entries;
  std::string pattern = dir.empty() ? "." : dir;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    // Folders and devices are not files; a link is taken for what it leads to, as stat does.
    const bool regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    entries.push_back({std::move(name), regular});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return entries;
}

// Seconds since 1970 from the system's 100-nanosecond units since 1601.
std::time_t UnixTime(const FILETIME& t) {
  const uint64_t units = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  constexpr uint64_t kUnitsTo1970 = 116444736000000000ULL;
  return static_cast<std::time_t>((units - kUnitsTo1970) / 10000000ULL);
}

}  // namespace

std::string GetCurrentDir() {
  const DWORD need = GetCurrentDirectoryA(0, nullptr);
  if (need == 0) return std::string();
  std::string dir(need, '\0');
  const DWORD got = GetCurrentDirectoryA(need, dir.data());
  if (got == 0 || got >= need) return std::string();
  dir.resize(got);
  return dir;
}

bool SetCurrentDir(const std::string& dir) {
  return !dir.empty() && SetCurrentDirectoryA(dir.c_str()) != 0;
}

std::vector<std::string> FindFilesWithExtension(const std::string& dir,
                                                const std::string& extension) {
  std::vector<std::string> found;
  for (Entry& e : ListEntries(dir)) {
    if (e.regular && EndsWithIgnoringCase(e.name, extension)) found.push_back(std::move(e.name));
  }
  return found;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& dir, const std::string& name) {
  std::optional<std::string> folded;
  for (Entry& e : ListEntries(dir)) {
    if (e.name == name) return e.name;
    if (!folded && EqualsIgnoreAsciiCase(e.name, name)) folded = std::move(e.name);
  }
  return folded;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::optional<std::time_t> FileModificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  return UnixTime(data.ftLastWriteTime);
}

}  // namespace qv
