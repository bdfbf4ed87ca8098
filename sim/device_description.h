// The text form of an emulated device, as veltra-sim takes it on its command line:
//
//   mac=0a:4d:71:00:00:01,image=a.bin,type=both,latency=5,refuse-write=3:0x5
//
// Comma-separated key=value items (a few are bare flags), applied left to right, so a later
// item overrides an earlier one (version=0130 after image=... changes the version taken
// from the image). DeviceDescriptionHelp() documents every key; it and the parser live together so
// that the help cannot fall behind.
#pragma once

#include <string>
#include <string_view>

#include "sim/device_config.h"

namespace qv {

// Parses `text` into `out` (starting from a default DeviceConfig, seeded with `seed`).
// False with a reason in `error` on an unknown key, a bad value, a missing mac= or an
// image without a header; `out` is then unspecified.
bool ParseDeviceDescription(std::string_view text, uint64_t seed, DeviceConfig& out,
                            std::string& error);

// The identity record of the image file at `path`, from its header found by `keyword` (or
// the default). False with a reason in `error` when the file does not read or holds no
// header. The file is only read.
bool IdentityFromImageFile(const std::string& path, const Keyword& keyword, IdentityRecord& out,
                           std::string& error);

// The help text of the device keys, lines indented by two spaces.
std::string DeviceDescriptionHelp();

}  // namespace qv
