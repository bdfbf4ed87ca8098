#include "cli/match_walk.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "cli/cli_common.h"
#include "cli/device_ops.h"
#include "image/image_catalog.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv::cli {

int WalkCatalogue(const IdentityRecord& deviceRec, std::string& file, IdentityRecord& imageRec) {
  CImageCatalog catalog;
  TargetDevice target;
  for (;;) {
    std::string entry;
    const int rc = catalog.NextEntry(entry);
    if (rc != kEntryRead) {
      file.clear();
      return rc;
    }
    IdentityRecord rec;
    if (target.GetImageIdentity(entry, rec) != 0) continue;
    if (catalog.CheckCompatibility(rec, deviceRec) != 0) continue;
    file = entry;
    imageRec = rec;
    return kEntryRead;
  }
}

int MatchDevice(const Invocation& inv, const std::string& device, MatchResult& out) {
  // A catalogue that cannot be written ends the walk as one that cannot be opened.
  if (!WriteCatalogue(".")) {
    inv.err << kMsgCatalogNotFound << '\n';
    return kExitDeviceFailed;
  }
  std::vector<std::string> names;
  if (SearchDevices(inv, names) < 0) return kExitDeviceFailed;
  if (std::find(names.begin(), names.end(), device) == names.end()) {
    inv.err << kToolName << ": " << device << " did not answer the search\n";
    return kExitDeviceFailed;
  }
  if (!ReadDeviceIdentity(inv, device, out.deviceRec)) return kExitDeviceFailed;
  std::string file;
  switch (WalkCatalogue(out.deviceRec, file, out.imageRec)) {
    case kEntryRead:
      out.file = file;
      return kExitOk;
    case kNoSuchEntry:
      out.file.reset();
      return kExitOk;
    default:
      inv.err << kMsgCatalogNotFound << '\n';
      return kExitDeviceFailed;
  }
}

}  // namespace qv::cli
