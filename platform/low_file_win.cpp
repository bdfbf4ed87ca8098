// Low-level file calls over the C run-time's handles, always in binary mode and never
// inherited by a child process.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <climits>
#include <string>

#include "platform/low_file.h"
#include "platform/win_path.h"

namespace qv {
namespace {

// The result must fit an int, where a larger count would turn negative and read as an error.
// Larger requests are shortened, not refused.
unsigned ClampCount(unsigned count) {
  return count > static_cast<unsigned>(INT_MAX) ? static_cast<unsigned>(INT_MAX) : count;
}

// `mode` matters to _wopen only together with _O_CREAT, so LowOpen leaves it 0.
int Open(const std::string& path, int flags, int mode = 0) {
  const std::wstring wide = WidePath(path);
  // An empty result for a path that is not empty is taken as a failed conversion.
  if (wide.empty() && !path.empty()) return -1;
  const int fd = ::_wopen(wide.c_str(), flags, mode);
  return fd < 0 ? -1 : fd;
}

}  // namespace

int LowOpen(const std::string& path, int mode) {
  if (mode != kLowReadOnly && mode != kLowReadWrite) return -1;
  // Without _O_BINARY the run-time would translate line ends and stop reading at a Ctrl-Z byte.
  const int flags = (mode == kLowReadWrite ? _O_RDWR : _O_RDONLY) | _O_BINARY | _O_NOINHERIT;
  return Open(path, flags);
}

int LowCreate(const std::string& path) {
  return Open(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int LowRead(int handle, void* buf, unsigned count) {
  if (handle < 0 || (buf == nullptr && count != 0)) return -1;
  const int n = ::_read(handle, buf, ClampCount(count));
  return n < 0 ? -1 : n;
}

int LowWrite(int handle, const void* buf, unsigned count) {
  if (handle < 0 || (buf == nullptr && count != 0)) return -1;
  const char* p = static_cast<const char*>(buf);
  const unsigned left = ClampCount(count);
  unsigned done = 0;
  // A short write is continued, so a caller sees either the whole count or an error.
  while (done < left) {
    const int n = ::_write(handle, p + done, left - done);
    // Bytes written by earlier rounds stay in the file, and the position has moved past them.
    if (n < 0) return -1;
    // Keeps the loop from spinning when nothing is accepted; the caller then gets the shorter
    // count.
    if (n == 0) break;
    done += static_cast<unsigned>(n);
  }
  return static_cast<int>(done);
}

int64_t LowSeek(int handle, int64_t offset, int whence) {
  if (handle < 0 || whence < 0 || whence > 2) return -1;
  // Indexed by `whence`, whose range the line above has checked.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  const int64_t r = ::_lseeki64(handle, offset, kWhence[whence]);
  return r < 0 ? -1 : r;
}

int LowClose(int handle) {
  // Stops the -1 of a failed open here, since the run-time passes a bad handle to its
  // invalid-parameter handler, which by default ends the process.
  if (handle < 0) return -1;
  return ::_close(handle) == 0 ? 0 : -1;
}

}  // namespace qv
