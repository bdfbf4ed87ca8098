// Current directory, directory listing and file dates over Win32 calls.
#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/directory.h"
#include "platform/file_info.h"
#include "platform/win_path.h"

namespace qv {
namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& tail) {
  // Keeps the unsigned subtraction below from wrapping when the name is shorter than the tail.
  if (name.size() < tail.size()) return false;
  return EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - tail.size()), tail);
}

// Carries the outcome of the file test along with the name, so FindFilesWithExtension needs no
// second query per entry.
struct Entry {
  std::string name;
  bool regular;
};

// The entries of `dir` in listing order, without "." and "..". Empty when unreadable.
std::vector<Entry> ListEntries(const std::string& dir) {
  std::vector<Entry> entries;
  std::string pattern = dir.empty() ? "." : dir;
  // back() needs a non-empty string, which the "." above ensures. "C:\data" becomes "C:\data\*",
  // and an empty `dir` becomes ".\*".
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  const std::wstring wide = WidePath(pattern);
  if (wide.empty()) return entries;
  HANDLE find = FindFirstFileW(wide.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  // FindFirstFileW has already filled `data` with the first entry, so the body runs before
  // FindNextFileW is called. A `continue` still reaches that call, so a skipped name does not
  // stall the loop.
  do {
    std::string name = NarrowName(data.cFileName);
    if (name.empty() || name == "." || name == "..") continue;
    // Folders and devices are not files; a link is taken for what it leads to, as stat does.
    const bool regular =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    entries.push_back({std::move(name), regular});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return entries;
}

}  // namespace

std::string GetCurrentDir() {
  // Without a buffer the call returns the size needed, counting the terminating zero; with one
  // that fits, the length without it. For "C:\data" that is 8, then 7.
  const DWORD need = GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return std::string();
  std::wstring dir(need, L'\0');
  const DWORD got = GetCurrentDirectoryW(need, dir.data());
  // A result of `need` or more means the directory changed to a longer one between the two calls,
  // and `dir` does not hold it.
  if (got == 0 || got >= need) return std::string();
  dir.resize(got);
  return WithoutLongPrefix(NarrowName(dir));
}

bool SetCurrentDir(const std::string& dir) {
  if (dir.empty()) return false;
  const std::wstring wide = WidePath(dir);
  return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != 0;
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
    // An exact match ends the search at once, while the first folded one waits in `folded` until
    // the listing is through.
    if (e.name == name) return e.name;
    if (!folded && EqualsIgnoreAsciiCase(e.name, name)) folded = std::move(e.name);
  }
  return folded;
}

std::string FileNamePart(const std::string& path) {
  // The colon counts as a separator here, so "C:a.bin" gives "a.bin". A path that ends in a
  // separator gives an empty name.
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
  const std::optional<FileInfo> info = ReadFileInfo(path);
  if (!info) return std::nullopt;
  return info->modified;
}

}  // namespace qv
