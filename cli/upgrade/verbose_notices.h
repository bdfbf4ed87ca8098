// The lines -v/--verbose adds on standard error: the adapter bound, and during an upgrade
// each frame sent again after a time-out. One line each, starting with the tool's name.
// Any thread that owns `err`.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/options/options.h"
#include "cli/progress/upgrade_progress.h"
#include "protocol/protocol_engine.h"

namespace qv::cli {

// "quorvel-cli: adapter lab0" (the interface name, not the driver's adapter name).
void PrintAdapterNotice(std::ostream& err, const std::string& interfaceName);

// "quorvel-cli: ZK000001: no answer in the write phase; sent again (try 3 of 60)". A
// `tries` of 0 leaves the budget out.
void PrintResendNotice(std::ostream& err, const std::string& device, TransferPhase phase,
                       int tryNumber, int tries = 0);

// With -v, has `session` print PrintResendNotice for each frame it sends again.
void WatchResends(const GlobalOptions& options, std::ostream& err, ProtocolEngine& session,
                  const std::string& device);
// The line for a session that runs without keeping the machine awake (-v only).
void PrintNoSleepLockNotice(std::ostream& err, const std::string& why);

}  // namespace qv::cli
