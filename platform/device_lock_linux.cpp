// Device locks as flock on files: /run/lock/quorvel/KEY.lock, or the user's runtime folder.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/device_lock.h"

namespace qv {
namespace {

constexpr char kSharedDir[] = "/run/lock/quorvel";
constexpr char kGroup[] = "quorvel";
constexpr mode_t kSharedDirMode = 02775;  // setgid: the files take the folder's group
constexpr mode_t kFileMode = 0664;
// A holder writes its pid right after taking the lock: a refusal that finds none yet looks
// again a few times.
constexpr int kPidLooks = 5;
constexpr auto kPidLookPause = std::chrono::milliseconds(2);

std::string ErrnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

constexpr char kWritingMark[] = " writing";

void WritePid(int fd, bool writing = false) {
  const std::string text = std::to_string(ThisProcessId()) + (writing ? kWritingMark : "") + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
    // The lock holds without it; a refusal then names no pid.
  }
}

class FileLock final : public DeviceLock {
 public:
  FileLock(int fd, bool writable) : fd_(fd), writable_(writable) {}
  void MarkWriting() override {
    if (writable_) WritePid(fd_, true);
  }
  ~FileLock() override {
    // No stale pid for the next refusal to name.
    if (writable_ && ::ftruncate(fd_, 0) != 0) {
      // The lock goes with the descriptor whatever the file holds.
    }
    ::close(fd_);  // releases the flock
  }

 private:
  const int fd_;
  const bool writable_;
};

// The holder's pid (0 when it cannot be told) and whether it writes, into `refusal`.
void ReadHolder(int fd, LockRefusal& refusal) {
  for (int look = 0; look < kPidLooks; ++look) {
    char buf[32] = "";
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n > 0) {
      buf[n] = '\0';
      char* end = nullptr;
      const long pid = std::strtol(buf, &end, 10);
      if (end != buf && pid > 0) {
        refusal.holderPid = pid;
        refusal.holderWrites = std::strncmp(end, kWritingMark, sizeof kWritingMark - 1) == 0;
        return;
      }
    }
    std::this_thread::sleep_for(kPidLookPause);
  }
}

// The folder, made if missing. A new shared one is given to the group, setgid, so that every
// member may lock in it; a private one is the user's alone.
bool PrepareDir(const std::string& dir, bool shared, std::string& error) {
  const mode_t mode = shared ? kSharedDirMode : 0700;
  if (::mkdir(dir.c_str(), mode) == 0) {
    if (shared) {
      // mkdir applies the umask and drops the setgid bit; both are ours to set.
      if (const group* g = ::getgrnam(kGroup)) {
        if (::chown(dir.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) {
          // Not a member: the folder keeps the user's group.
        }
      }
      if (::chmod(dir.c_str(), mode) != 0) {
        // Then only the user locks in it, which still excludes the user's own programs.
      }
    }
  } else if (errno != EEXIST) {
    error = ErrnoText(dir, errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = dir + ": not a folder";
    return false;
  }
  return true;
}

// The lock file of `key` in `dir`, opened without following links and only as a regular
// file; -1 with `error` set.
int OpenLockFile(const std::string& dir, const std::string& key, bool& writable,
                 std::string& error) {
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    error = ErrnoText(dir, errno);
    return -1;
  }
  const std::string name = key + ".lock";
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  writable = true;
  int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | kFlags, kFileMode);
  if (fd < 0 && errno == EACCES) {
    // Another user's file: a lock needs no write access, only the pid is not ours to write.
    writable = false;
    fd = ::openat(dirFd, name.c_str(), O_RDONLY | kFlags);
  }
  const int openErr = errno;
  ::close(dirFd);
  if (fd < 0) {
    error = ErrnoText(dir + "/" + name, openErr);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = dir + "/" + name + ": not a regular file";
    return -1;
  }
  // The umask may have narrowed a new file; the group needs to open it too.
  if (writable && st.st_uid == ::geteuid() && (st.st_mode & 07777) != kFileMode &&
      ::fchmod(fd, kFileMode) != 0) {
    // Only its owner locks it then.
  }
  return fd;
}

class FileDeviceLocks final : public DeviceLocks {
 public:
  // `dirs` in the order tried: the next one is taken when a folder cannot be used.
  explicit FileDeviceLocks(std::vector<std::pair<std::string, bool>> dirs)
      : dirs_(std::move(dirs)) {}

  std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) override {
    std::string errors;
    for (const auto& [dir, shared] : dirs_) {
      std::string error;
      bool writable = false;
      const int fd = PrepareDir(dir, shared, error) ? OpenLockFile(dir, key, writable, error) : -1;
      if (fd < 0) {
        errors += (errors.empty() ? "" : "; ") + error;
        continue;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
          refusal.heldElsewhere = true;
          ReadHolder(fd, refusal);
          ::close(fd);
          return nullptr;
        }
        ::close(fd);
        errors += (errors.empty() ? "" : "; ") + ErrnoText(dir + "/" + key + ".lock", err);
        continue;
      }
      if (writable) WritePid(fd);
      return std::make_unique<FileLock>(fd, writable);
    }
    refusal.error = errors.empty() ? "no folder for the lock" : errors;
    return nullptr;
  }

 private:
  const std::vector<std::pair<std::string, bool>> dirs_;
};

// $XDG_RUNTIME_DIR/quorvel, or /run/user/UID/quorvel.
std::string RuntimeLockDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string base = xdg != nullptr && xdg[0] == '/'
                               ? std::string(xdg)
                               : "/run/user/" + std::to_string(::geteuid());
  return base + "/quorvel";
}

}  // namespace

DeviceLocks& DeviceLocks::System() {
  static FileDeviceLocks system({{kSharedDir, true}, {RuntimeLockDir(), false}});
  return system;
}

std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const std::string& sharedDir,
                                                 const std::string& fallbackDir) {
  std::vector<std::pair<std::string, bool>> dirs{{sharedDir, true}};
  if (!fallbackDir.empty()) dirs.emplace_back(fallbackDir, false);
  return std::make_unique<FileDeviceLocks>(std::move(dirs));
}

long ThisProcessId() { return static_cast<long>(::getpid()); }

}  // namespace qv
