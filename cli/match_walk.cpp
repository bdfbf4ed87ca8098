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

int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out) {
  TargetDevice target(port);
  const CatalogueWalk walk = WalkCatalogue(target, out.deviceRec, "", written);
  switch (walk.result) {
    case PairingResult::kMatch:
      out.file = walk.imagePath;
      out.imageRec = walk.image;
      return kExitOk;
    case PairingResult::kNoImage:
      out.file.reset();
      return kExitOk;
    default:
      return Failure(inv, kExitDeviceFailed, kMsgCatalogNotFound,
                     "Bin.id: the catalogue of the folder's images could not be written or read"
                     " (for " +
                         device + ")");
  }
}

int MatchDevice(const Invocation& inv, PacketPort& port, const std::string& device,
                MatchResult& out) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  const bool written = WriteCatalogue(".");
  std::vector<std::string> names;
  if (SearchDevices(inv, port, names) < 0) return kExitDeviceFailed;
  if (std::find(names.begin(), names.end(), device) == names.end()) {
    return Failure(inv, kExitDeviceFailed, kMsgAccessTargetError,
                   device + " did not answer the search");
  }
  if (!ReadDeviceIdentity(inv, port, device, out.deviceRec)) return kExitDeviceFailed;
  return WalkForDevice(inv, port, device, written, out);
}

}  // namespace qv::cli
