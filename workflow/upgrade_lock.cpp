/*
 * Takes a device's lock and words the reason when it is refused. Take turns the MAC into a key,
 * asks the current DeviceLocks for it, and on refusal stores the text twice, as written and
 * translated, so the result holds either a lock or its reasons.
 */
#include "workflow/upgrade_lock.h"

#include "platform/i18n.h"
#include "workflow/target_device.h"

namespace qv {

std::string DeviceLockKey(const MacAddress& mac) {
  std::string key = TargetDevice::FormatHex(mac.data(), mac.size());
  for (char& c : key) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::string LockRefusalText(const std::string& device, const LockRefusal& refusal,
                            bool translated) {
  auto text = [translated](const char* msgid) { return translated ? Translate(msgid) : msgid; };
  if (!refusal.heldElsewhere) {
    // The translated reason may be missing; the plain one then stands in, even inside a translated
    // sentence.
    const std::string& why =
        translated && !refusal.errorShown.empty() ? refusal.errorShown : refusal.error;
    return FillIn(text(N_("%s cannot be locked for its upgrade (%s)")), {device, why});
  }
  // A pid of 0 or less means the holder is not known, and the text says so instead of printing the
  // number.
  const std::string pid =
      refusal.holderPid > 0 ? std::to_string(refusal.holderPid) : text(N_("unknown"));
  // A holder that only reads the device (its identity, the version back) does not upgrade it.
  if (!refusal.holderWrites) {
    return FillIn(text(N_("%s is in use by another program (pid %s)")), {device, pid});
  }
  return FillIn(text(N_("%s is being upgraded by another program (pid %s)")), {device, pid});
}

UpgradeLock UpgradeLock::Take(const MacAddress& mac) {
  UpgradeLock taken;
  LockRefusal refusal;
  std::unique_ptr<DeviceLock> lock = DeviceLocks::Current().Take(DeviceLockKey(mac), refusal);
  if (lock) {
    taken.lock_ = std::move(lock);
  } else {
    const std::string device = TargetDevice::MacToDeviceName(mac);
    taken.refusal_ = LockRefusalText(device, refusal);
    taken.refusalShown_ = LockRefusalText(device, refusal, true);
  }
  return taken;
}

}  // namespace qv
