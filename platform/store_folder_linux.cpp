// The record's folder: /var/lib/quorvel, root:quorvel 2770.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/i18n.h"
#include "platform/store_folder.h"

namespace qv {
namespace {

constexpr char kStoreDir[] = "/var/lib/quorvel";
constexpr mode_t kGroupMode = 02770;  // setgid: the files take the folder's group
constexpr mode_t kOwnMode = 0700;

std::string Said(const char* msgid, const std::string& dir) {
  return FillIn(Translate(msgid), {dir});
}

std::string SystemSaid(const std::string& dir, int err) {
  return dir + ": " + ErrorTextAsWritten(err);
}

// Owns one descriptor and closes it on every way out of a function. A failed open may be handed in
// as it is: the negative value is held and never closed, so callers test get() first.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// The lstat only decides whether to make the folder. The checks that count run on the descriptor
// opened afterwards, so a path swapped in between is judged by what was really opened. Type, owner
// and world-write come before the mode is widened.
StoreState OpenStoreFolder(const std::string& dir, bool make, const std::string& group,
                           std::string& why) {
  why.clear();
  struct stat st {};
  bool made = false;
  if (::lstat(dir.c_str(), &st) != 0) {
    const int err = errno;
    if (err == EACCES) {
      why = SystemSaid(dir, err);
      return StoreState::kUnreachable;
    }
    // ENOTDIR means that a parent in the path is no folder. Without `make` that is kUnreachable;
    // with it mkdir is tried, fails in the same way and gives kRefused.
    if ((err != ENOENT && err != ENOTDIR) || !make) {
      why = err == ENOENT ? Said(N_("the record folder %s does not exist"), dir)
                          : SystemSaid(dir, err);
      return err == ENOENT || err == ENOTDIR ? StoreState::kUnreachable : StoreState::kRefused;
    }
    // Made closed; opened to the group once it is known to be the folder made here.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      // Stays false on EEXIST, when the name was taken since the lstat: that folder is checked
      // like any other, but its group and mode are left alone.
      made = true;
    } else if (const int mkErr = errno; mkErr != EEXIST) {
      why = SystemSaid(dir, mkErr);
      return StoreState::kRefused;
    }
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    // A link as the last part of the path ends here too: with O_NOFOLLOW and O_DIRECTORY together
    // the open may report either error.
    if (err == ELOOP || err == ENOTDIR) {
      why = Said(N_("the record folder %s is not a folder: remove it"), dir);
      return StoreState::kRefused;
    }
    why = SystemSaid(dir, err);
    return err == EACCES ? StoreState::kUnreachable : StoreState::kRefused;
  }
  if (::fstat(fd.get(), &st) != 0) {
    why = SystemSaid(dir, errno);
    return StoreState::kRefused;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = Said(N_("the record folder %s is not a folder: remove it"), dir);
    return StoreState::kRefused;
  }
  if (st.st_uid != 0) {
    why = Said(N_("the record folder %s is not root's: remove it"), dir);
    return StoreState::kRefused;
  }
  if ((st.st_mode & S_IWOTH) != 0) {
    why = Said(N_("the record folder %s can be written by every user: remove it"), dir);
    return StoreState::kRefused;
  }
  if (made) {
    // mkdir applies the umask and drops the setgid bit; both are ours to set.
    mode_t mode = kOwnMode;
    // The group is set before the mode, so the folder never opens to the maker's own group. An
    // empty or unknown group, or a failed fchown, leaves 0700.
    if (const struct group* g = group.empty() ? nullptr : ::getgrnam(group.c_str())) {
      if (::fchown(fd.get(), static_cast<uid_t>(-1), g->gr_gid) == 0) mode = kGroupMode;
    }
    if (::fchmod(fd.get(), mode) != 0) {
      why = SystemSaid(dir, errno);
      return StoreState::kRefused;
    }
  }
  // The open needed only read permission, while reaching files inside needs search too: a
  // root-owned 0744 folder stops other users here, and a 0755 one lets them through to kReadOnly
  // below. AT_EACCESS asks for the effective user, as the opens do.
  if (::faccessat(fd.get(), ".", R_OK | X_OK, AT_EACCESS) != 0) {
    why = SystemSaid(dir, errno);
    return StoreState::kUnreachable;
  }
  if (::faccessat(fd.get(), ".", W_OK, AT_EACCESS) != 0) {
    why = SystemSaid(dir, errno);
    return StoreState::kReadOnly;
  }
  return StoreState::kOpen;
}

// The file is opened relative to the folder's descriptor, so the group it is compared with is that
// of the very folder it came from.
std::optional<std::string> ReadStoreFile(const std::string& dir, const std::string& name,
                                         size_t limit, std::string& why) {
  const std::string path = dir + "/" + name;
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat dirSt {};
  if (folder.get() < 0 || ::fstat(folder.get(), &dirSt) != 0) {
    why = SystemSaid(dir, errno);
    return std::nullopt;
  }
  // Not blocking: a pipe planted under a device's name must not hold the run.
  Fd fd(::openat(folder.get(), name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    why = SystemSaid(path, errno);
    return std::nullopt;
  }
  // One name only: a second one could be a file of anyone's, linked in by a member.
  int refusal = 0;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    refusal = EINVAL;
  } else if ((st.st_mode & S_IWOTH) != 0 ||
             (st.st_uid != 0 && st.st_uid != ::geteuid() && st.st_gid != dirSt.st_gid)) {
    // With the setgid folder, a file made by one member carries the folder's group and passes for
    // another member; the same file with its owner's private group is refused to everyone but that
    // owner and, by user ID, to nobody else's benefit.
    refusal = EPERM;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    refusal = EFBIG;
  }
  if (refusal != 0) {
    why = SystemSaid(path, refusal);
    return std::nullopt;
  }
  // Sized by `limit`, not by st_size, which may be out of date: a file that grows meanwhile is cut
  // at `limit`, and one that shrinks ends at the read of 0.
  std::string text(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd.get(), text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = SystemSaid(path, errno);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

bool StoreFolderTakes(const std::string& dir, size_t bytes, std::string& why) {
  Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    why = SystemSaid(dir, errno);
    return false;
  }
  // Shared by all threads, so two probes of one process never pick the same name: process 4120
  // makes .probe-4120-0, then .probe-4120-1. O_EXCL turns a leftover of that name into a failure.
  static std::atomic<unsigned> counter{0};
  // Hidden and without the records' extension, so that no reader takes it for one.
  const std::string name =
      ".probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = ::openat(folder.get(), name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = SystemSaid(dir, errno);
    return false;
  }
  const std::string filler(bytes, ' ');
  size_t done = 0;
  int err = 0;
  while (done < filler.size()) {
    const ssize_t n = ::write(fd, filler.data() + done, filler.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      err = n == 0 ? ENOSPC : errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A write may only reach the cache; the lack of room can first show at the flush or the close,
  // so both are checked. The first error is the one kept.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  ::unlinkat(folder.get(), name.c_str(), 0);
  if (err != 0) {
    why = SystemSaid(dir, err);
    return false;
  }
  return true;
}

std::string StoreFolderPath() {
  // An empty or relative value is passed over without a message, and the default is used.
  if (const char* dir = std::getenv("QUORVEL_STORE_DIR"); dir != nullptr && dir[0] == '/') {
    return dir;
  }
  return kStoreDir;
}

// OpenStoreFolder refuses a folder that is not root's, even one it has just made, so making it as
// another user cannot succeed.
bool MayMakeStoreFolder() { return ::geteuid() == 0; }

}  // namespace qv
