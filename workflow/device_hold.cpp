/*
 * Takes a device's lock under a key made from its MAC, and returns a hold that carries either that
 * lock or a sentence saying why it was refused.
 */
#include "workflow/device_hold.h"

#include "workflow/target_device.h"

namespace qv {

// DeviceStore::FileOf names its record files with this key too, so a change to its form also
// changes where records are looked for.
std::string DeviceLockKey(const MacAddress& mac) {
  std::string key = TargetDevice::FormatHex(mac.data(), mac.size());
  for (char& c : key) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::string LockRefusalText(const std::string& device, const LockRefusal& refusal) {
  if (!refusal.heldElsewhere) {
    return device + " cannot be locked for its upgrade (" + refusal.error + ")";
  }
  const std::string pid = refusal.holderPid > 0 ? std::to_string(refusal.holderPid) : "unknown";
  return device + " is being upgraded by another program (pid " + pid + ")";
}

DeviceHold DeviceHold::Take(const MacAddress& mac) {
  DeviceHold hold;
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> lock = DeviceLocks::Current().Take(DeviceLockKey(mac), refusal);
  if (lock) {
    hold.lock_ = std::move(lock);
  } else {
    hold.refusal_ = LockRefusalText(TargetDevice::MacToDeviceName(mac), refusal);
  }
  return hold;
}

}  // namespace qv
