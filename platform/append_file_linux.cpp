// Appending over POSIX calls: O_APPEND makes the seek to the end and the write one step.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"

namespace qv {

bool AppendRecord(const std::string& path, const std::string& record, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  ssize_t n;
  do {
    n = ::write(fd, record.data(), record.size());
  } while (n < 0 && errno == EINTR);
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (n < 0) {
    error = path + ": " + std::strerror(writeErrno);
    return false;
  }
  // A second write for the rest could land between another program's lines.
  if (static_cast<size_t>(n) != record.size()) {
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
