// The opener of packet sockets, quorvel-wire: the one program that holds the capability to
// open them (only members of the group quorvel may run it where the package is installed).
// A program without the capability itself starts it for each adapter, and it relays that
// adapter's upgrade frames (packet_socket.h); when that is refused, the driver's error text
// says which of the two refusals it met, and the functions here read it back. Only Linux has an
// opener: elsewhere the refusal is always kNone and there is no opener's path. Pure but for
// WireOpenerPath; any thread.
#pragma once

#include <string>

namespace qv {

// The opener's file name, beside the programs in a build tree or in libexec/quorvel.
constexpr char kWireOpenerName[] = "quorvel-wire";

// The words a driver's text carries for each refusal (after the interface's name).
constexpr char kOpenerNotAllowedText[] = "not allowed to run the opener";
constexpr char kNoRawCapabilityText[] = "no capability to open a packet socket";

enum class WireRefusal {
  kNone,          // not refused for want of permission, or refused for another reason
  kNotInGroup,    // the opener may not be run: the user is not in the group quorvel
  kNoCapability,  // the opener ran (or is missing) but holds no cap_net_raw
};

// Which refusal the driver's text `driverText` reports.
WireRefusal WireRefusalOf(const std::string& driverText);

// The opener a program started from here would run: beside the running program if there is
// one there, else the installed one (../libexec/quorvel/ from the program's folder). Empty
// where there is no opener (Windows) or the running program's file is unknown.
std::string WireOpenerPath();

}  // namespace qv
