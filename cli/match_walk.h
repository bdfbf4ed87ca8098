// The device list's pairing of a device with an image, for `match` and `upgrade DEVICE`:
// the catalogue rewritten, the wire searched, the device's identity read and the catalogue
// walked to the first image that suits it (the walk of workflow/device_list.h). Main
// thread; the port must be bound.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "image/identity_record.h"
#include "net/packet_port.h"
#include "workflow/device_list.h"

namespace qv::cli {

struct MatchResult {
  IdentityRecord deviceRec;
  std::optional<std::string> file;  // none: "None"
  IdentityRecord imageRec;
};

// The whole pairing for `device`. kExitOk with `out` filled (out.file empty when no image
// suits); otherwise the exit status after the reason was written on inv.err: the catalogue
// could not be written or opened, the search failed, the device did not answer the search
// or gave no identity (all kExitDeviceFailed, reported as the run's failure).
int MatchDevice(const Invocation& inv, PacketPort& port, SegmentSettings& segment,
                const std::string& device, MatchResult& out);

// The walk alone, for out.deviceRec already read; `written` tells whether the catalogue was
// written. kExitOk with out.file set or empty; kExitDeviceFailed (reported) when the
// catalogue could not be opened.
int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out);
// The same, reporting nothing: kMatch with out.file and out.imageRec set, kNoImage with
// out.file empty, or the failure of the catalogue.
PairingResult WalkCatalogueFor(PacketPort& port, bool written, MatchResult& out);

// The reasons beside "Bin.id File Not Found !!!" and "None".
std::string CatalogueFailureText(const std::string& device);
std::string NoImageText(const std::string& device);

}  // namespace qv::cli
