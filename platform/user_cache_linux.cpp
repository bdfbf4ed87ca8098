// The cache folder over POSIX calls.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/user_cache.h"

namespace qv {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// HOME goes before the account database, so the environment can redirect both folders. An empty or
// relative HOME counts as unset.
std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && IsAbsolute(pw->pw_dir)) return pw->pw_dir;
  return "";
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string UserCacheDir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); IsAbsolute(xdg)) return xdg;
  const std::string home = HomeDir();
  return home.empty() ? "" : home + "/.cache";
}

std::string UserStateDir() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); IsAbsolute(xdg)) return xdg;
  const std::string home = HomeDir();
  return home.empty() ? "" : home + "/.local/state";
}

std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  // realpath fails on an empty path, so "" is taken as the current folder.
  return ::realpath(path.empty() ? "." : path.c_str(), buf) ? std::string(buf) : "";
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  if (IsDirectory(dir)) return true;
  // The slash before the last name, with trailing slashes skipped: "/a/b//" gives 2, so the parent
  // is "/a". A path of slashes alone has no parent.
  const size_t slash = dir.find_last_not_of('/') == std::string::npos
                           ? std::string::npos
                           : dir.rfind('/', dir.find_last_not_of('/'));
  // mkdir makes one level only, so the parents come first. The recursion ends at an existing
  // folder, at a parent that is the root, or at a relative path's first name.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash))) {
    return false;
  }
  // Another process may have made the folder since the check above, so EEXIST passes; the last
  // check then refuses a plain file of that name.
  return (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && IsDirectory(dir);
}

}  // namespace qv
