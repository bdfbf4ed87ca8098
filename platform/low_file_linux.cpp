// Low-level file calls over POSIX descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/low_file.h"

namespace qv {
namespace {

// One read or write never asks for more than an int can report.
unsigned ClampCount(unsigned count) {
  return count > static_cast<unsigned>(INT_MAX) ? static_cast<unsigned>(INT_MAX) : count;
}

}  // namespace

int LowOpen(const std::string& path, int mode) {
  if (mode != kLowReadOnly && mode != kLowReadWrite) return -1;
  int flags = (mode == kLowReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

int LowCreate(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

int LowRead(int handle, void* buf, unsigned count) {
  if (handle < 0 || (buf == nullptr && count != 0)) return -1;
  ssize_t n;
  do {
    n = ::read(handle, buf, ClampCount(count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

int LowWrite(int handle, const void* buf, unsigned count) {
  if (handle < 0 || (buf == nullptr && count != 0)) return -1;
  const char* p = static_cast<const char*>(buf);
  unsigned left = ClampCount(count);
  unsigned done = 0;
  // A short write is continued, so a caller sees either the whole count or an error.
  while (done < left) {
    ssize_t n = ::write(handle, p + done, left - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  return static_cast<int>(done);
}

int64_t LowSeek(int handle, int64_t offset, int whence) {
  if (handle < 0) return -1;
  int w;
  switch (whence) {
    case 0:
      w = SEEK_SET;
      break;
    case 1:
      w = SEEK_CUR;
      break;
    case 2:
      w = SEEK_END;
      break;
    default:
      return -1;
  }
  off_t r = ::lseek(handle, static_cast<off_t>(offset), w);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int LowClose(int handle) {
  if (handle < 0) return -1;
  // Linux releases the descriptor even when close reports EINTR; never retry.
  return ::close(handle) == 0 ? 0 : -1;
}

}  // namespace qv
