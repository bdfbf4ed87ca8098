// Appending over POSIX calls: O_APPEND makes the seek to the end and the write one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"
#include "platform/i18n.h"

namespace qv {
namespace {

// True when the file of `fd` is empty or ends with a line end (or cannot be read).
bool EndsLine(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return true;
  char last = '\n';
  return ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}

}  // namespace

bool AppendRecord(const std::string& path, const std::string& record, std::string& error) {
  // Read access too: the last byte tells whether a line end must come first. Never through
  // a link, and never into a file that another user could have put there for us to fill.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " +
            (errno == ELOOP ? Translate(N_("is a symbolic link; nothing was written"))
                            : std::strerror(errno));
    return false;
  }
  struct stat st {};
  const char* refused = nullptr;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused = N_("is not a regular file; nothing was written");
  } else if (st.st_uid != ::geteuid()) {
    refused = N_("belongs to another user; nothing was written");
  }
  if (refused) {
    ::close(fd);
    error = path + ": " + Translate(refused);
    return false;
  }
  const std::string whole = EndsLine(fd) ? record : "\n" + record;
  ssize_t n;
  do {
    n = ::write(fd, whole.data(), whole.size());
  } while (n < 0 && errno == EINTR);
  int writeErrno = errno;
  // On the disk before the caller goes on: a started line may be all that tells later that
  // a device was left half-written, after a power cut that stopped the PC too.
  if (n >= 0 && ::fdatasync(fd) != 0) {
    writeErrno = errno;
    n = -1;
  }
  const bool closed = ::close(fd) == 0;
  if (n < 0) {
    error = path + ": " + std::strerror(writeErrno);
    return false;
  }
  // A second write for the rest could land between another program's lines.
  if (static_cast<size_t>(n) != whole.size()) {
    error = path + ": only part of the line was written";
    return false;
  }
  if (!closed) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace qv
