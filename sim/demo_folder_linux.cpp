/*
 * Creates or vets the demonstration folder for the current user and derives its default path from
 * the environment.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/demo_folder.h"
#include "sim/demo_setup.h"

namespace qv {

bool MakeOwnFolder(const std::string& dir, std::string& error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory fails the test below.
  if (::lstat(dir.c_str(), &st) != 0) {
    error = "cannot read " + dir + ": " + std::strerror(errno);
    return false;
  }
  // 022 covers the write bits of group and others: mode 0755 passes, 0775 does not.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
    error = dir + " is not a private folder of this user; remove it or use -C DIR";
    return false;
  }
  return true;
}

std::string DefaultDemoDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp.
  std::string base = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/quorvel-demo-" + std::to_string(::getuid());
}

std::string DefaultDemoDirectoryHelp() { return "$TMPDIR/quorvel-demo-UID"; }

}  // namespace qv
