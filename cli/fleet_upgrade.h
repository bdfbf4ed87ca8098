// quorvel-cli upgrade --all [FILE] and upgrade DEV1,DEV2,... [FILE]: several devices
// upgraded side by side on one wire, each in its own session.
#pragma once

#include "cli/command.h"

namespace qv::cli {

// Pairs every device with its image (FILE, or the catalogue walk), asks once about older
// images (refused without a terminal unless --yes), runs the sessions in parallel (at most
// --jobs at once), then prints a summary line per device. kExitOk when every device is
// done, kExitDeviceFailed when any failed or was refused, kExitBadInput for bad usage or a
// bad FILE.
int RunFleetUpgrade(const Invocation& inv);

}  // namespace qv::cli
