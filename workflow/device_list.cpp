#include "workflow/device_list.h"

#include "image/image_catalog.h"
#include "workflow/messages.h"

namespace qv {
namespace {

std::string InDir(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

std::string VersionText(const IdentityRecord& rec) {
  return TargetDevice::FormatHex(rec.bytes.data() + kVersion.offset, kVersion.width);
}

CatalogueWalk WalkCatalogue(TargetDevice& target, const IdentityRecord& device,
                            const std::string& dir, bool catalogueWritten) {
  CatalogueWalk walk;
  if (!catalogueWritten) {
    walk.result = PairingResult::kCatalogueNotFound;
    return walk;
  }
  CImageCatalog catalog(CatalogueFilePath(dir));
  for (;;) {
    std::string entry;
    const int r = catalog.NextEntry(entry);
    if (r == kNoSuchEntry) {
      walk.result = PairingResult::kNoImage;
      return walk;
    }
    if (r != kEntryRead) {
      walk.result = PairingResult::kCatalogueNotFound;
      return walk;
    }
    const std::string path = InDir(dir, entry);
    IdentityRecord image;
    if (target.GetImageIdentity(path, image) != 0) continue;
    if (catalog.CheckCompatibility(image, device) != 0) continue;
    walk.result = PairingResult::kMatch;
    walk.imagePath = path;
    walk.image = image;
    return walk;
  }
}

DevicePairing PairDevice(TargetDevice& target, std::string_view deviceName, const std::string& dir,
                         bool catalogueWritten) {
  DevicePairing pairing;
  IdentityRecord device;
  if (target.GetDeviceIdentity(TargetDevice::DeviceNameToMac(deviceName), device) != 0) {
    pairing.result = PairingResult::kAccessTargetError;
    return pairing;
  }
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
  if (deviceName.empty() ||
      target.GetDeviceIdentity(TargetDevice::DeviceNameToMac(deviceName), device) != 0) {
    pairing.result = PairingResult::kAccessTargetError;
    return pairing;
  }
  IdentityRecord image;
  if (target.GetImageIdentity(imagePath, image) != 0) {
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
    default:
      return nullptr;
  }
}

}  // namespace qv
