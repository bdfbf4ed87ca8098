#include "cli/match_walk.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/device_ops.h"
#include "image/image_catalog.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv::cli {

PairingResult WalkCatalogueFor(PacketPort& port, bool written, MatchResult& out) {
  TargetDevice target(port);
  const CatalogueWalk walk = WalkCatalogue(target, out.deviceRec, "", written);
  out.file.reset();
  if (walk.result == PairingResult::kMatch) {
    out.file = walk.imagePath;
    out.imageRec = walk.image;
  }
  return walk.result;
}

std::string CatalogueFailureText(const std::string& device) {
  return "Bin.id: the catalogue of the folder's images could not be written or read (for " +
         device + ")";
}

std::string NoImageText(const std::string& device) {
  return "no image in the folder suits " + device;
}

int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out) {
  const PairingResult result = WalkCatalogueFor(port, written, out);
  if (result == PairingResult::kMatch || result == PairingResult::kNoImage) return kExitOk;
  return Failure(inv, kExitDeviceFailed, kMsgCatalogNotFound, CatalogueFailureText(device));
}

int MatchDevice(const Invocation& inv, PacketPort& port, SegmentSettings& segment,
                const std::string& device, MatchResult& out) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  const bool written = WriteCatalogue(".");
  std::vector<std::string> names;
  if (SearchDevices(inv, port, segment, names) < 0) return kExitDeviceFailed;
  if (std::find(names.begin(), names.end(), device) == names.end()) {
    return Failure(inv, kExitDeviceFailed, kMsgAccessTargetError, NotInSearchText(device));
  }
  if (!ReadDeviceIdentity(inv, port, segment, device, out.deviceRec)) return kExitDeviceFailed;
  return WalkForDevice(inv, port, device, written, out);
}

}  // namespace qv::cli
