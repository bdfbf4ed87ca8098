// Current directory, directory listing and file dates over POSIX calls.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/directory.h"

namespace qv {
namespace {

bool EndsWithIgnoringCase(const std::string& name, const std::string& tail) {
  // Without this check a name shorter than the tail would make the unsigned subtraction wrap and
  // substr throw. For "A.BIN" and ".bin" the compared part starts at 5 - 4 = 1.
  if (name.size() < tail.size()) return false;
  return EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - tail.size()), tail);
}

// The entry names of `dir` in listing order, without "." and "..". Empty when unreadable.
std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  // An empty `dir` means the current directory, in step with JoinPath, which then gives the bare
  // name.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string GetCurrentDir() {
  std::vector<char> buf(256);
  while (true) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    // Only ERANGE, a buffer too small, is worth another try. The size doubles from 256 bytes and
    // the last try is at 2 MiB, since 1 MiB still passes this limit.
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDir(const std::string& dir) { return !dir.empty() && ::chdir(dir.c_str()) == 0; }

std::vector<std::string> FindFilesWithExtension(const std::string& dir,
                                                const std::string& extension) {
  std::vector<std::string> found;
  for (std::string& name : ListNames(dir)) {
    // The name is tested first, so only entries with a matching extension cost a stat call. The
    // listing gives names without their folder, hence JoinPath.
    if (EndsWithIgnoringCase(name, extension) && IsRegularFile(JoinPath(dir, name))) {
      found.push_back(std::move(name));
    }
  }
  return found;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& dir, const std::string& name) {
  std::optional<std::string> folded;
  for (std::string& entry : ListNames(dir)) {
    if (entry == name) return entry;
    // The first folded match is kept while the loop goes on, as an exact one may still follow:
    // "a.bin" looked for among A.BIN and a.bin gives a.bin.
    if (!folded && EqualsIgnoreAsciiCase(entry, name)) folded = std::move(entry);
  }
  return folded;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // "/" and "x" give "/x", not "//x".
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : path.substr(0, slash);
}

std::optional<std::time_t> FileModificationTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtime;
}

}  // namespace qv
