// The steps quorvel-cli's wire commands share: checking a device name, the device search
// with its countdown, and the identity read with its waiting line. Main thread; the packet
// port must be bound (cli/binding.h).
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress.h"
#include "image/identity_record.h"
#include "net/packet_port.h"

namespace qv::cli {

// True for a text that names a device: "ZK" and six hex digits, or twelve hex digits
// (digits of either case).
bool IsDeviceName(const std::string& text);

// The progress line on standard error, in place when it is a terminal.
StatusLine& ProgressLine(const Invocation& inv);

// ListDevices with the countdown shown meanwhile. The count, or -1 when a broadcast failed
// ("Broadcast Error !" is then written on inv.err).
int SearchDevices(const Invocation& inv, PacketPort& port, std::vector<std::string>& names);

// GetDeviceIdentity of `device` with the waiting line shown meanwhile. False after writing
// "Access Target Error!" on inv.err when the device gave no record.
bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& device,
                        IdentityRecord& out);

}  // namespace qv::cli
