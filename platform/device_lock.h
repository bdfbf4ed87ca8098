// One writer per device, across programs: an exclusive lock per device, held from before a
// session's start frame to the end of its read-back, so that a second program (or the
// window beside the command line) is refused instead of interleaving its blocks with the
// first's.
//
// DeviceLocks::Current() takes locks by a key (the device's MAC address as 12 hex digits);
// a DeviceLock holds one until it is destroyed. The system's backend locks a file per key
// with flock under /run/lock/quorvel/, the folder the package makes for the group quorvel
// (root:quorvel 2770); root's programs make it so where it is missing, other users then lock
// in their runtime folder instead, but never while the shared folder exists. A folder that is
// not a real one, is another user's or can be written by every user is refused with the
// reason, and so is a lock file that is not a plain file; one that a user outside the folder
// could hold open is replaced. A lock on an open file, so a crash never leaves one behind.
// The holder's process id is written into its file for the message of whoever is refused,
// and once it writes the device, a mark that it does. The process backend holds locks within
// this process only: the in-process wire's devices are no other program's. Tests install
// either. On Windows the files are under %ProgramData%\Quorvel\locks, else %LOCALAPPDATA%,
// locked with LockFileEx. Thread-safe; install only while no lock is being taken.
#pragma once

#include <memory>
#include <string>

namespace qv {

// A lock taken; released when destroyed.
class DeviceLock {
 public:
  DeviceLock() = default;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  virtual ~DeviceLock() = default;
  // Says in the lock that its holder now writes the device (it may have held it only to
  // read it until then), for a refusal to tell the two apart. The lock stays as it is.
  virtual void MarkWriting() {}
};

// Why no lock was given.
struct LockRefusal {
  bool heldElsewhere = false;  // another holder has it
  long holderPid = 0;          // that holder's process id, 0 when it cannot be told
  bool holderWrites = false;   // that holder has begun to write the device
  std::string error;           // otherwise: why no lock could be taken at all
  std::string errorShown;      // the same in the user's language
};

class DeviceLocks {
 public:
  DeviceLocks() = default;
  DeviceLocks(const DeviceLocks&) = delete;
  DeviceLocks& operator=(const DeviceLocks&) = delete;
  virtual ~DeviceLocks() = default;

  // Takes the lock of `key` at once, never waiting for it. nullptr with `refusal` filled
  // when it is held elsewhere or cannot be taken.
  virtual std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) = 0;

  // The process-wide backend: the system's unless another is installed.
  static DeviceLocks& Current();
  // Installs `locks` (not owned); nullptr restores the system's.
  static void Install(DeviceLocks* locks);
  // Lock files under /run/lock/quorvel, else the user's runtime folder.
  static DeviceLocks& System();
};

// Where file locks are kept: the system's backend with folders of the caller's choice.
struct LockFolders {
  std::string shared;  // the group's folder
  // The user's own folder (made 0700), taken only while `shared` does not exist; none when
  // empty.
  std::string own;
  // A missing `shared` is made (root's programs ask for it where the group exists): given to
  // `group` with mode 2770 when that group exists, else the maker's alone (0700).
  bool makeShared = false;
  std::string group = "quorvel";
};
std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const LockFolders& folders);
// The same with `sharedDir` made where it is missing, and `fallbackDir` as the own folder.
std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const std::string& sharedDir,
                                                 const std::string& fallbackDir = "");
// Locks within this process only; the backend must outlive its locks.
std::unique_ptr<DeviceLocks> MakeProcessDeviceLocks();

// This process's id, as a holder's pid is given.
long ThisProcessId();

}  // namespace qv
