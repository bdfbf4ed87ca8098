// Device locks as flock on files: /run/lock/quorvel/KEY.lock, or the user's runtime folder
// where that folder does not exist.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/device_lock.h"
#include "platform/i18n.h"

namespace qv {
namespace {

constexpr char kSharedDir[] = "/run/lock/quorvel";
constexpr mode_t kSharedDirMode = 02770;  // setgid: the files take the folder's group
constexpr mode_t kOwnDirMode = 0700;
constexpr mode_t kFileMode = 0660;
// A holder writes its pid right after taking the lock: a refusal that finds none yet looks
// again a few times.
constexpr int kPidLooks = 25;
constexpr auto kPidLookPause = std::chrono::milliseconds(2);
// A lock file replaced under our hands is opened again, a few times at most.
constexpr int kOpenRounds = 4;
// The folder's own lock, held while a lock file is replaced, is waited for this often.
constexpr int kFolderLockLooks = 100;

constexpr char kWritingMark[] = " writing";

// Why no lock is given, as written and in the user's language.
struct Why {
  std::string c;
  std::string shown;
};

Why Told(const char* msgid, const std::vector<std::string>& args) {
  return {FillIn(msgid, args), FillIn(Translate(msgid), args)};
}

Why SystemWhy(const std::string& path, int err) {
  const std::string text = path + ": " + ErrorTextAsWritten(err);
  return {text, text};
}

void Refuse(LockRefusal& refusal, const Why& why) {
  refusal.error = why.c;
  refusal.errorShown = why.shown;
}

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
void ReadHolder(int fd, LockRefusal& refusal, int looks = kPidLooks) {
  for (int look = 0; look < looks; ++look) {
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

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

// True when the user `uid` is in the group `gid` by the user and group databases.
bool UserInGroup(uid_t uid, gid_t gid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  if (pw.pw_gid == gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// Who could have a lock file open besides its owner and the folder's group: a file in
// `dir` with the status `st` is safe when only they can open it, and its pid is believed
// when only they can write it.
struct FileReach {
  bool safe = true;
  bool pidBelieved = true;
};

FileReach ReachOf(const struct stat& st, const struct stat& dir) {
  const bool ownerIn = st.st_uid == 0 || st.st_uid == dir.st_uid || st.st_uid == ::geteuid() ||
                       ((dir.st_mode & S_IWGRP) != 0 && UserInGroup(st.st_uid, dir.st_gid));
  const bool groupIn = st.st_gid == dir.st_gid;
  FileReach r;
  r.safe = ownerIn && (groupIn || (st.st_mode & S_IRWXG) == 0) && (st.st_mode & S_IRWXO) == 0;
  r.pidBelieved =
      ownerIn && (groupIn || (st.st_mode & S_IWGRP) == 0) && (st.st_mode & S_IWOTH) == 0;
  return r;
}

enum class FolderState { kOpen, kMissing, kRefused };

// Opens the folder `dir` for its lock files, never through a link: a real folder, root's or
// this user's, that not every user may write, and that this user may lock in. With `make`
// a missing one is made, for `group` with mode 2770 when that group exists; without it
// kMissing says that it does not exist.
FolderState OpenFolder(const std::string& dir, bool make, const std::string& groupName,
                       mode_t ownMode, bool shared, Fd& out, Why& why) {
  struct stat st {};
  bool made = false;
  if (::lstat(dir.c_str(), &st) != 0) {
    const int err = errno;
    if (err != ENOENT && err != ENOTDIR) {
      why = SystemWhy(dir, err);
      return FolderState::kRefused;
    }
    if (!make) return FolderState::kMissing;
    // Made closed; opened to the group once it is known to be the folder made here.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      made = true;
    } else if (const int mkErr = errno; mkErr != EEXIST) {
      // Where it cannot be made for want of a parent, it is as missing as before.
      why = SystemWhy(dir, mkErr);
      return mkErr == ENOENT || mkErr == ENOTDIR ? FolderState::kMissing : FolderState::kRefused;
    }
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
      why = Told(N_("the lock folder %s is not a folder: remove it"), {dir});
    } else if (err == EACCES && ::lstat(dir.c_str(), &st) == 0) {
      why = Told(N_("the lock folder %s is not open to you (%s:%s, mode %s)"),
                 {dir, UserName(st.st_uid), GroupName(st.st_gid), ModeText(st.st_mode)});
    } else {
      why = SystemWhy(dir, err);
    }
    return FolderState::kRefused;
  }
  if (::fstat(fd.get(), &st) != 0) {
    why = SystemWhy(dir, errno);
    return FolderState::kRefused;
  }
  const uid_t me = ::geteuid();
  if (!S_ISDIR(st.st_mode)) {
    why = Told(N_("the lock folder %s is not a folder: remove it"), {dir});
    return FolderState::kRefused;
  }
  if (st.st_uid != 0 && st.st_uid != me) {
    why = Told(shared ? N_("the lock folder %s is not root's: remove it")
                      : N_("the lock folder %s is not yours: remove it"),
               {dir});
    return FolderState::kRefused;
  }
  if ((st.st_mode & S_IWOTH) != 0) {
    why = Told(N_("the lock folder %s can be written by every user: remove it"), {dir});
    return FolderState::kRefused;
  }
  if (made) {
    // mkdir applies the umask and drops the setgid bit; both are ours to set.
    mode_t mode = ownMode;
    if (const group* g = groupName.empty() ? nullptr : ::getgrnam(groupName.c_str())) {
      if (::fchown(fd.get(), static_cast<uid_t>(-1), g->gr_gid) == 0) mode = kSharedDirMode;
    }
    if (::fchmod(fd.get(), mode) != 0 || ::fstat(fd.get(), &st) != 0) {
      why = SystemWhy(dir, errno);
      return FolderState::kRefused;
    }
  }
  if (::faccessat(fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    why = Told(N_("the lock folder %s is not open to you (%s:%s, mode %s)"),
               {dir, UserName(st.st_uid), GroupName(st.st_gid), ModeText(st.st_mode)});
    return FolderState::kRefused;
  }
  out.Reset(fd.Release());
  return FolderState::kOpen;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the pid in a lock file names a process that runs.
bool HolderRuns(int fd) {
  LockRefusal told;
  ReadHolder(fd, told, 1);
  return told.holderPid > 0 &&
         (::kill(static_cast<pid_t>(told.holderPid), 0) == 0 || errno == EPERM);
}

enum class Replaced { kAgain, kHeld, kFailed };

// Removes the lock file `name` of the folder `dirFd`, opened as `fd` and found open to
// outsiders, so that the next round makes a new one: unless a program of ours holds it (a
// pid that only the folder's users could write names a running process), which is then a
// holder like any other. Under
// the folder's own lock, so that of two programs that found the same file, the second does
// not remove the one the first made.
Replaced ReplaceLockFile(int dirFd, const std::string& name, int fd, const struct stat& st,
                         bool pidBelieved, const std::string& path, LockRefusal& refusal) {
  int look = 0;
  while (::flock(dirFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || ++look == kFolderLockLooks) {
      Refuse(refusal, SystemWhy(path, errno == EWOULDBLOCK ? EBUSY : errno));
      return Replaced::kFailed;
    }
    std::this_thread::sleep_for(kPidLookPause);
  }
  Replaced result = Replaced::kAgain;
  struct stat now {};
  if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && pidBelieved && HolderRuns(fd)) {
      refusal.heldElsewhere = true;
      ReadHolder(fd, refusal);
      result = Replaced::kHeld;
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      Refuse(refusal, SystemWhy(path, errno));
      result = Replaced::kFailed;
    }
  }
  ::flock(dirFd, LOCK_UN);
  return result;
}

class FileDeviceLocks final : public DeviceLocks {
 public:
  explicit FileDeviceLocks(LockFolders folders) : folders_(std::move(folders)) {}

  std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) override {
    Fd dirFd;
    Why why;
    std::string dir = folders_.shared;
    FolderState state =
        OpenFolder(dir, folders_.makeShared, folders_.group, kOwnDirMode, true, dirFd, why);
    // Only a shared folder that does not exist leaves the user's own.
    if (state == FolderState::kMissing && !folders_.own.empty()) {
      dir = folders_.own;
      state = OpenFolder(dir, true, "", kOwnDirMode, false, dirFd, why);
    }
    if (state != FolderState::kOpen) {
      if (why.c.empty()) why = SystemWhy(dir, ENOENT);
      Refuse(refusal, why);
      return nullptr;
    }
    return TakeIn(dirFd.get(), dir, key, refusal);
  }

 private:
  std::unique_ptr<DeviceLock> TakeIn(int dirFd, const std::string& dir, const std::string& key,
                                     LockRefusal& refusal) {
    const std::string name = key + ".lock";
    const std::string path = dir + "/" + name;
    struct stat dirSt {};
    if (::fstat(dirFd, &dirSt) != 0) {
      Refuse(refusal, SystemWhy(dir, errno));
      return nullptr;
    }
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    for (int round = 0; round < kOpenRounds; ++round) {
      bool writable = true;
      Fd fd(::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kFileMode));
      const bool created = fd.get() >= 0;
      if (!created && errno == EEXIST) {
        fd.Reset(::openat(dirFd, name.c_str(), O_RDWR | kFlags));
        if (fd.get() < 0 && errno == EACCES) {
          // Another member's file: a lock needs no write access, only the pid is not ours
          // to write.
          writable = false;
          fd.Reset(::openat(dirFd, name.c_str(), O_RDONLY | kFlags));
        }
        if (fd.get() < 0 && errno == ENOENT) continue;  // removed meanwhile
      }
      if (fd.get() < 0) {
        Refuse(refusal, errno == ELOOP || errno == EISDIR
                            ? Told(N_("the lock file %s is not a plain file: remove it"), {path})
                            : SystemWhy(path, errno));
        return nullptr;
      }
      // The umask may have narrowed a new file; the group needs to open it too.
      if (created && ::fchmod(fd.get(), kFileMode) != 0) {
        Refuse(refusal, SystemWhy(path, errno));
        return nullptr;
      }
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) {
        Refuse(refusal, SystemWhy(path, errno));
        return nullptr;
      }
      if (!S_ISREG(st.st_mode)) {
        Refuse(refusal, Told(N_("the lock file %s is not a plain file: remove it"), {path}));
        return nullptr;
      }
      if (const FileReach reach = ReachOf(st, dirSt); !reach.safe) {
        // Whoever holds it may be no program of ours: a new file takes its place.
        const Replaced r =
            ReplaceLockFile(dirFd, name, fd.get(), st, reach.pidBelieved, path, refusal);
        if (r == Replaced::kAgain) continue;
        return nullptr;
      }
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
          refusal.heldElsewhere = true;
          ReadHolder(fd.get(), refusal);
        } else {
          Refuse(refusal, SystemWhy(path, err));
        }
        return nullptr;
      }
      // A file replaced between the open and the lock is no longer the device's lock.
      struct stat now {};
      if (::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, st)) {
        continue;
      }
      if (writable) WritePid(fd.get());
      return std::make_unique<FileLock>(fd.Release(), writable);
    }
    Refuse(refusal, SystemWhy(path, EAGAIN));
    return nullptr;
  }

  const LockFolders folders_;
};

constexpr char kGroup[] = "quorvel";
// Root's own folder where it has no runtime folder: beside the shared one, under /run/lock,
// which a lab gives each of its programs privately.
constexpr char kRootOwnDir[] = "/run/lock/quorvel-root";

// $XDG_RUNTIME_DIR/quorvel, else /run/user/UID/quorvel (root: kRootOwnDir).
std::string RuntimeLockDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/quorvel";
  if (::geteuid() == 0) return kRootOwnDir;
  return "/run/user/" + std::to_string(::geteuid()) + "/quorvel";
}

}  // namespace

DeviceLocks& DeviceLocks::System() {
  // Root makes the shared folder only as the package would (root:quorvel 2770), so only
  // where the group is there: a folder of root's alone would shut every member out.
  static FileDeviceLocks system(LockFolders{
      kSharedDir, RuntimeLockDir(), ::geteuid() == 0 && ::getgrnam(kGroup) != nullptr, kGroup});
  return system;
}

std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const LockFolders& folders) {
  return std::make_unique<FileDeviceLocks>(folders);
}

std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const std::string& sharedDir,
                                                 const std::string& fallbackDir) {
  return MakeFileDeviceLocks(LockFolders{sharedDir, fallbackDir, true, "quorvel"});
}

long ThisProcessId() { return static_cast<long>(::getpid()); }

}  // namespace qv
