// Mode 0444 and, for root, the immutable flag.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/read_only_file.h"

namespace qv::test {

namespace fs = std::filesystem;

ScopedReadOnlyFile::ScopedReadOnlyFile(const std::string& path) : path_(path) {
  std::error_code ec;
  // The mode must change before the immutable flag is set, because an immutable file refuses a
  // change of permissions.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
  made_ = !ec;
  handle_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  if (handle_ >= 0 && ::ioctl(handle_, FS_IOC_GETFLAGS, &flags) == 0) {
    // Kept as read, so the destructor puts back exactly these flags, including an immutable flag
    // that was already there.
    oldFlags_ = flags;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(handle_, FS_IOC_SETFLAGS, &flags) == 0) return;
  }
  // Not immutable: mode 0444 is then all there is.
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

ScopedReadOnlyFile::~ScopedReadOnlyFile() {
  // An open handle means the constructor set the flag. It is lifted first, or adding the write
  // permission below would fail.
  if (handle_ >= 0) {
    ::ioctl(handle_, FS_IOC_SETFLAGS, &oldFlags_);
    ::close(handle_);
  }
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace qv::test
