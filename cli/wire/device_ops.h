// The steps quorvel-cli's wire commands share: reading DEVICE as a name or a MAC, the
// device search with its countdown, and the identity read with its waiting line. The wait
// lines go on a StatusLine the caller owns and hands down; the forms without one make a line
// for the one wait. Main thread; the packet port must be bound (cli/wire/binding.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress/progress.h"
#include "image/identity_record.h"
#include "net/packet_port.h"
#include "workflow/lan_settings.h"
#include "workflow/upgrade_lock.h"

namespace qv::cli {

// The device name for a DEVICE word: a name as list prints it ("ZK" and six hex digits, or
// twelve hex digits), in any case, or a MAC address with colons or dashes, in any case. The name
// returned is the one list would print for that address; nullopt for any other text.
std::optional<std::string> ParseDevice(const std::string& text);

// True when inv.err is the process's standard error and that is a terminal: where the wait
// lines and the progress bar are redrawn in place.
bool ErrIsTerminal(const Invocation& inv);

// ListDevices with the countdown shown on `line` meanwhile (none with -q or
// --progress=json); the type field found becomes `lan`'s. The count, or -1 when a
// broadcast failed ("Broadcast Error !" is then reported as the run's failure).
int SearchDevices(const Invocation& inv, StatusLine& line, PacketPort& port, LanSettings& lan,
                  std::vector<std::string>& names);
int SearchDevices(const Invocation& inv, PacketPort& port, LanSettings& lan,
                  std::vector<std::string>& names);

// The identity read of `device` with the waiting line on `line` meanwhile (none with -q or
// --progress=json): asked under the type field `lan` knows, or under both in turn when
// it knows none, at its pace. The type field the device answered under, with `out` filled
// and `lan` knowing it; none when it gave no record, with nothing reported.
std::optional<uint16_t> ReadIdentityWaiting(const Invocation& inv, StatusLine& line,
                                            PacketPort& port, LanSettings& lan,
                                            const std::string& device, IdentityRecord& out);

// The same with a waiting line of its own. True with `out` filled; false when the device
// gave no record, with nothing reported.
bool TryReadDeviceIdentity(const Invocation& inv, PacketPort& port, LanSettings& lan,
                           const std::string& device, IdentityRecord& out);
// The same, reporting "Access Target Error!" and its reason as the run's failure.
bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, LanSettings& lan,
                        const std::string& device, IdentityRecord& out);

// The lock of `device` for a command that only reads it, into `lock`, taken before any frame
// is sent to it: a program that writes the device, or reads it, meanwhile refuses it. False
// when another program holds it, with the refusal ("ZK000002 is being upgraded by another
// program (pid N)") reported as the run's failure.
bool LockToRead(const Invocation& inv, const std::string& device, UpgradeLock& lock);

// The reasons beside "Access Target Error!": "DEVICE did not answer the identity query",
// "DEVICE did not answer the search".
Text NoIdentityText(const std::string& device);
Text NotInSearchText(const std::string& device);

}  // namespace qv::cli
