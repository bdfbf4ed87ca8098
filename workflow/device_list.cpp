/*
 * Pairs a device with an upgrade image, either the first or all that suit it in the catalogue, or
 * one the caller names. PairDevice and CheckChosenImage both begin in LockAndIdentify, which must
 * hold the device's lock before it reads the identity that compatibility is judged against. Both
 * catalogue searches share Walk, and differ in whether their callback stops it at the first fit or
 * lets it run to the end.
 */
#include "workflow/device_list.h"

#include <filesystem>
#include <utility>

#include "image/image_catalog.h"
#include "image/image_header.h"
#include "workflow/messages.h"
#include "workflow/upgrade_lock.h"

namespace qv {
namespace {

std::string InDir(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

// Walks the catalogue and hands each image that suits `device` to `fit`, until it returns
// false. kNoImage at the catalogue's end, kCatalogueNotFound when it cannot be read, kMatch
// when `fit` stopped the walk. An entry that is there but does not open goes into
// `unreadable` (when given).
template <typename Fit>
PairingResult Walk(TargetDevice& target, const IdentityRecord& device, const std::string& dir,
                   bool catalogueWritten, Fit fit, std::vector<std::string>* unreadable = nullptr) {
  if (!catalogueWritten) return PairingResult::kCatalogueNotFound;
  CImageCatalog catalog(CatalogueFilePath(dir));
  for (;;) {
    std::string entry;
    const int r = catalog.NextEntry(entry);
    if (r == kNoSuchEntry) return PairingResult::kNoImage;
    if (r != kEntryRead) return PairingResult::kCatalogueNotFound;
    CatalogueWalk walk;
    walk.imagePath = InDir(dir, entry);
    // An entry without a readable identity is passed over, so one bad file does not end the walk.
    if (target.GetImageIdentity(walk.imagePath, target.ImageKeyword(), walk.image) != 0) {
      IdentityRecord ignored;
      std::error_code error;
      // GetImageIdentity's failure does not say why, so the header is looked for again. Only a
      // file that fails to open and yet exists is reported; an entry naming a missing file is
      // skipped silently. The error_code overload keeps a failed existence check from throwing.
      if (unreadable &&
          LocateImageHeader(walk.imagePath, target.ImageKeyword(), ignored) == kHeaderOpenFailed &&
          std::filesystem::exists(walk.imagePath, error)) {
        unreadable->push_back(walk.imagePath);
      }
      continue;
    }
    if (catalog.CheckCompatibility(walk.image, device) != 0) continue;
    walk.result = PairingResult::kMatch;
    // `walk` has been moved from once `fit` returns, so the result is given as a constant and not
    // read back from it.
    if (!fit(std::move(walk))) return PairingResult::kMatch;
  }
}

// The device's lock taken, then its identity read, before any other frame goes to it. False
// with `pairing` saying why not.
bool LockAndIdentify(TargetDevice& target, std::string_view deviceName, UpgradeLock& lock,
                     IdentityRecord& device, DevicePairing& pairing) {
  const MacAddress mac = TargetDevice::DeviceNameToMac(deviceName);
  // The lock goes into the caller's variable, so it outlives this function and stays held through
  // the catalogue walk or image check that follows.
  lock = UpgradeLock::Take(mac);
  if (!lock.held()) {
    pairing.result = PairingResult::kLocked;
    pairing.refusal = lock.refusalShown();
    return false;
  }
  if (target.GetDeviceIdentity(mac, device) != 0) {
    pairing.result = PairingResult::kAccessTargetError;
    return false;
  }
  return true;
}

}  // namespace

std::string VersionText(const IdentityRecord& rec) {
  return TargetDevice::FormatHex(rec.bytes.data() + kVersion.offset, kVersion.width);
}

CatalogueWalk WalkCatalogue(TargetDevice& target, const IdentityRecord& device,
                            const std::string& dir, bool catalogueWritten) {
  CatalogueWalk first;
  // The callback replaces `first` during the walk, and Walk's return value is stored in its result
  // afterwards. With no fit the path stays empty and only the result changes.
  first.result = Walk(target, device, dir, catalogueWritten, [&first](CatalogueWalk w) {
    first = std::move(w);
    return false;
  });
  return first;
}

CatalogueFits WalkCatalogueAll(TargetDevice& target, const IdentityRecord& device,
                               const std::string& dir, bool catalogueWritten) {
  CatalogueFits all;
  const PairingResult r = Walk(
      target, device, dir, catalogueWritten,
      [&all](CatalogueWalk w) {
        all.fits.push_back(std::move(w));
        return true;
      },
      &all.unreadable);
  // This callback never stops the walk, so Walk ends with kNoImage even after collecting fits: two
  // fits and then the catalogue's end give kNoImage from Walk and kMatch here. A read failure
  // midway keeps kCatalogueNotFound, though `fits` may already hold earlier matches.
  all.result = r == PairingResult::kCatalogueNotFound ? r
               : all.fits.empty()                     ? PairingResult::kNoImage
                                                      : PairingResult::kMatch;
  return all;
}

DevicePairing PairDevice(TargetDevice& target, std::string_view deviceName, const std::string& dir,
                         bool catalogueWritten) {
  DevicePairing pairing;
  IdentityRecord device;
  UpgradeLock lock;
  if (!LockAndIdentify(target, deviceName, lock, device, pairing)) return pairing;
  pairing.currentVersion = VersionText(device);
  CatalogueWalk walk = WalkCatalogue(target, device, dir, catalogueWritten);
  pairing.result = walk.result;
  if (walk.result == PairingResult::kMatch) {
    pairing.upgradeVersion = VersionText(walk.image);
    pairing.imagePath = std::move(walk.imagePath);
  } else if (walk.result == PairingResult::kNoImage) {
    pairing.upgradeVersion = kMsgNoImage;
  }
  return pairing;
}

DevicePairing CheckChosenImage(TargetDevice& target, std::string_view deviceName,
                               const std::string& imagePath) {
  DevicePairing pairing;
  IdentityRecord device;
  // A new DevicePairing already holds kAccessTargetError, so returning it untouched is the
  // refusal.
  if (deviceName.empty()) return pairing;
  UpgradeLock lock;
  if (!LockAndIdentify(target, deviceName, lock, device, pairing)) return pairing;
  IdentityRecord image;
  // The image is read after the device, so a silent device is reported before an unreadable file.
  if (target.GetImageIdentity(imagePath, target.ImageKeyword(), image) != 0) {
    pairing.result = PairingResult::kImageUnreadable;
    return pairing;
  }
  if (CImageCatalog().CheckCompatibility(image, device) != 0) {
    pairing.result = PairingResult::kMismatch;
    return pairing;
  }
  pairing.result = PairingResult::kMatch;
  pairing.upgradeVersion = VersionText(image);
  pairing.imagePath = imagePath;
  return pairing;
}

const char* PairingMessage(PairingResult result) {
  switch (result) {
    case PairingResult::kAccessTargetError:
      return kMsgAccessTargetError;
    case PairingResult::kCatalogueNotFound:
      return kMsgCatalogNotFound;
    case PairingResult::kMismatch:
      return kMsgHwTypesMismatch;
    // kMatch, kNoImage, kImageUnreadable and kLocked have no fixed message; for kLocked the text
    // is in the pairing's `refusal`.
    default:
      return nullptr;
  }
}

}  // namespace qv
