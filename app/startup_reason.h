// The text of the start-up box when no adapter could be bound: the design's message first,
// unchanged, then in Italian, like the windows, the reason the command line also gives and,
// for a refused open, the commands that grant the permission. Makes no window; any thread.
#pragma once

#include <optional>
#include <string>

#include "net/adapter_enum.h"

namespace qv {

// The file the setcap command names when the system does not say where the opener is.
constexpr char kAppBinaryName[] = "quorvel";

// outcome.message, then after a blank line the reason for its code: for code 1 that no
// Ethernet adapter was found; for code 2 refused to a user outside the group quorvel, the
// command that adds one; refused for want of permission, the adapter and the setcap command
// for `binaryPath` (the opener) or the group quorvel; for any other failed open, the driver's
// text. The message alone when the code adds no reason (codes 3 to 5, or no
// driver's text); nullopt when the outcome has no message.
std::optional<std::string> StartupBoxText(const StartupOutcome& outcome,
                                          const std::string& binaryPath);

}  // namespace qv
