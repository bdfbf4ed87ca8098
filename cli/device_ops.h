// The steps quorvel-cli's wire commands share: reading DEVICE as a name or a MAC, the
// device search with its countdown, and the identity read with its waiting line. Main
// thread; the packet port must be bound (cli/binding.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress.h"
#include "image/identity_record.h"
#include "net/packet_port.h"

namespace qv::cli {

// The device name for a DEVICE word: a name as list prints it ("ZK" and six hex digits, or
// twelve hex digits), in any case, or a MAC address with colons or dashes, in any case. The name
// returned is the one list would print for that address; nullopt for any other text.
std::optional<std::string> ParseDevice(const std::string& text);

// The progress line on standard error, in place when it is a terminal.
StatusLine& ProgressLine(const Invocation& inv);

// ListDevices with the countdown shown meanwhile (none with -q). The count, or -1 when a
// broadcast failed ("Broadcast Error !" is then reported as the run's failure).
int SearchDevices(const Invocation& inv, PacketPort& port, std::vector<std::string>& names);

// GetDeviceIdentity of `device` with the waiting line shown meanwhile (none with -q). True
// with `out` filled; false when the device gave no record, with nothing reported.
bool TryReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& device,
                           IdentityRecord& out);
// The same, reporting "Access Target Error!" and its reason as the run's failure.
bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& device,
                        IdentityRecord& out);

}  // namespace qv::cli
