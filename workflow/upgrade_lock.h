// One writer per device: the lock a device's upgrade holds (platform/device_lock.h), taken
// by the upgrades' road before the start frame and kept by whoever reads the version back.
//
// An UpgradeLock is a value: copies share the one lock, which goes with the last of them.
// An empty one holds nothing. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/device_lock.h"
#include "platform/mac_address.h"

namespace qv {

class UpgradeLock {
 public:
  UpgradeLock() = default;

  // Takes the lock of `mac` at once through DeviceLocks::Current(). When it is not given,
  // it is empty and refusal() says why.
  static UpgradeLock Take(const MacAddress& mac);

  bool held() const { return lock_ != nullptr; }
  // "ZK000002 is being upgraded by another program (pid N)" (or "is in use by", when that
  // program has not begun to write it), or why the lock could not be taken at all; empty
  // while held or before any Take.
  const std::string& refusal() const { return refusal_; }
  // The same in the user's language, for a person to read.
  const std::string& refusalShown() const { return refusalShown_; }
  // Marks the lock as the one of a device being written (see DeviceLock::MarkWriting).
  void MarkWriting() {
    if (lock_) lock_->MarkWriting();
  }
  // Lets the lock go (for this copy).
  void Release() { lock_.reset(); }

 private:
  std::shared_ptr<DeviceLock> lock_;
  std::string refusal_;
  std::string refusalShown_;
};

// The key of `mac`'s lock: its 12 hex digits, lower case.
std::string DeviceLockKey(const MacAddress& mac);
// The refusal text for `device` (its name) and `refusal`, as written or (`translated`) in the
// user's language.
std::string LockRefusalText(const std::string& device, const LockRefusal& refusal,
                            bool translated = false);

}  // namespace qv
