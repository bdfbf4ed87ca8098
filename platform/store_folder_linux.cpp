// The record's folder: /var/lib/quorvel, root:quorvel 2770.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    if ((err != ENOENT && err != ENOTDIR) || !make) {
      why = err == ENOENT ? Said(N_("the record folder %s does not exist"), dir)
                          : SystemSaid(dir, err);
      return err == ENOENT || err == ENOTDIR ? StoreState::kUnreachable : StoreState::kRefused;
    }
    // Made closed; opened to the group once it is known to be the folder made here.
    if (::mkdir(dir.c_str(), 0700) == 0) {
      made = true;
    } else if (const int mkErr = errno; mkErr != EEXIST) {
      why = SystemSaid(dir, mkErr);
      return StoreState::kRefused;
    }
  }
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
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
    if (const struct group* g = group.empty() ? nullptr : ::getgrnam(group.c_str())) {
      if (::fchown(fd.get(), static_cast<uid_t>(-1), g->gr_gid) == 0) mode = kGroupMode;
    }
    if (::fchmod(fd.get(), mode) != 0) {
      why = SystemSaid(dir, errno);
      return StoreState::kRefused;
    }
  }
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

std::string StoreFolderPath() {
  if (const char* dir = std::getenv("QUORVEL_STORE_DIR"); dir != nullptr && dir[0] == '/') {
    return dir;
  }
  return kStoreDir;
}

bool MayMakeStoreFolder() { return ::geteuid() == 0; }

}  // namespace qv
