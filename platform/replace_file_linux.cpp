// Replacing a file over POSIX calls. Every step names its file relative to the folder opened
// once, so that a folder swapped for a link meanwhile cannot send the rename elsewhere.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/replace_file.h"

namespace qv {
namespace {

struct Place {
  std::string dir, name;
};

Place Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Read access lets the folder be flushed; a folder that only lets names be made still works.
int OpenFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// ".NAME.new-" and 12 hex digits: hidden, and never ending as the target's kind does (a
// "*.bin" left by a crash is not taken for an image).
std::string NewName(const std::string& name) {
  uint8_t r[6];
  if (::getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    static std::atomic<uint64_t> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t x = (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                 (counter.fetch_add(1) << 20);
    for (uint8_t& b : r) b = static_cast<uint8_t>(x >>= 8);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  // Room for the rest within a name's 255 bytes.
  std::string text = "." + name.substr(0, 200) + ".new-";
  for (uint8_t b : r) {
    text += kHex[b >> 4];
    text += kHex[b & 0xf];
  }
  return text;
}

// The new file beside `name`, its name in `made`; -1 with errno set.
int CreateNew(int dirFd, const std::string& name, FileAccess access, std::string& made) {
  const mode_t mode = access == FileAccess::kPrivate ? 0600
                      : access == FileAccess::kGroup ? 0660
                                                     : 0666;
  for (int tries = 0; tries < 32; ++tries) {
    made = NewName(name);
    int fd;
    do {
      fd =
          ::openat(dirFd, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // The group's share whatever the umask takes away.
    if (fd >= 0 && access == FileAccess::kGroup && ::fchmod(fd, mode) != 0) {
      const int err = errno;
      ::unlinkat(dirFd, made.c_str(), 0);
      ::close(fd);
      errno = err;
      return -1;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Whether a rename may take the place of what `name` names in the folder.
bool CanTakePlace(int dirFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return false;
  struct stat folder {};
  if (::fstat(dirFd, &folder) != 0) return false;
  // The sticky bit leaves a name to its owner and the folder's (and to root).
  const uid_t me = ::geteuid();
  return !(folder.st_mode & S_ISVTX) || st.st_uid == me || folder.st_uid == me || me == 0;
}

}  // namespace

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, FileAccess access,
                      std::string& error) {
  const Place place = Split(path);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    error = Reason(path, EISDIR);
    return false;
  }
  const int dirFd = OpenFolder(place.dir);
  if (dirFd < 0) {
    error = Reason(place.dir, errno);
    return false;
  }
  std::string made;
  const int fd = CreateNew(dirFd, place.name, access, made);
  if (fd < 0) {
    error = Reason(path, errno);
    ::close(dirFd);
    return false;
  }
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::renameat(dirFd, made.c_str(), dirFd, place.name.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) {
    // The new name on the disk too; the file is in place whatever this answers.
    ::fsync(dirFd);
  } else {
    ::unlinkat(dirFd, made.c_str(), 0);
    error = Reason(path, err);
  }
  ::close(dirFd);
  return ok;
}

void ReplaceWholeFiles(std::vector<Replacement>& files, FileAccess access) {
  struct Folder {
    int fd;
    int err;
    bool renamed = false;
  };
  struct Pending {
    Replacement& r;
    Folder& folder;
    std::string name, made;
    int fd;
  };
  std::map<std::string, Folder> folders;
  std::vector<Pending> pending;
  auto fail = [](Replacement& r, const std::string& what, int err) {
    r.replaced = false;
    r.error = Reason(what, err);
  };
  for (Replacement& r : files) {
    const Place place = Split(r.path);
    if (place.name.empty() || place.name == "." || place.name == "..") {
      fail(r, r.path, EISDIR);
      continue;
    }
    auto at = folders.find(place.dir);
    if (at == folders.end()) {
      const int fd = OpenFolder(place.dir);
      at = folders.emplace(place.dir, Folder{fd, fd < 0 ? errno : 0}).first;
    }
    Folder& folder = at->second;
    if (folder.fd < 0) {
      fail(r, place.dir, folder.err);
      continue;
    }
    std::string made;
    const int fd = CreateNew(folder.fd, place.name, access, made);
    if (fd < 0) {
      fail(r, r.path, errno);
      continue;
    }
    if (!WriteAll(fd, r.bytes)) {
      fail(r, r.path, errno);
      ::unlinkat(folder.fd, made.c_str(), 0);
      ::close(fd);
      continue;
    }
    // Every file's write-back under way before the first flush waits: the flushes that
    // follow find most of theirs done by the one before.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    pending.push_back({r, folder, place.name, made, fd});
  }
  for (Pending& p : pending) {
    bool ok = ::fsync(p.fd) == 0;
    int err = errno;
    if (::close(p.fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && ::renameat(p.folder.fd, p.made.c_str(), p.folder.fd, p.name.c_str()) != 0) {
      ok = false;
      err = errno;
    }
    if (ok) {
      p.r.replaced = true;
      p.r.error.clear();
      p.folder.renamed = true;
    } else {
      ::unlinkat(p.folder.fd, p.made.c_str(), 0);
      fail(p.r, p.r.path, err);
    }
  }
  for (auto& [dir, folder] : folders) {
    if (folder.fd < 0) continue;
    // The new names on the disk too; the files are in place whatever this answers.
    if (folder.renamed) ::fsync(folder.fd);
    ::close(folder.fd);
  }
}

bool CanReplaceFile(const std::string& path) {
  const Place place = Split(path);
  if (place.name.empty() || place.name == "." || place.name == "..") return false;
  const int dirFd = OpenFolder(place.dir);
  if (dirFd < 0) return false;
  std::string made;
  const int fd = CreateNew(dirFd, place.name, FileAccess::kPrivate, made);
  bool ok = fd >= 0;
  if (ok) {
    ::close(fd);
    ::unlinkat(dirFd, made.c_str(), 0);
    ok = CanTakePlace(dirFd, place.name);
  }
  ::close(dirFd);
  return ok;
}

}  // namespace qv
