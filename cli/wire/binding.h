// Binding the packet port for a command that uses the wire, as the application's start-up
// does: the interface named by -i, the virtual wire of --demo, or the adapter the
// enumeration finds when there is exactly one.
//
// A Binding owns the packet driver its port is made on (or the demonstration wire and its
// devices), the port, and what is known of the LAN; it closes the adapter and the
// request event when it goes. Nothing is installed for the process. Main thread.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "cli/command.h"
#include "net/packet_port.h"
#include "workflow/lan_settings.h"

namespace qv {
class DemoWire;
class PacketDriver;
}  // namespace qv

namespace qv::cli {

class Binding {
 public:
  Binding(std::unique_ptr<PacketDriver> driver, std::unique_ptr<DemoWire> demo,
          std::unique_ptr<PacketPort> port, const LanSettings& lan);
  ~Binding();
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // The bound port, shared by the command's sessions.
  PacketPort& Port() { return *port_; }
  // The pace of the sessions (--pace-ms) and the type field a search found.
  LanSettings& Lan() { return lan_; }

 private:
  std::unique_ptr<PacketDriver> driver_;
  std::unique_ptr<DemoWire> demo_;
  std::unique_ptr<PacketPort> port_;  // goes first: it closes the adapter of the driver
  LanSettings lan_;
};

// Binds the adapter the options name (see above) and sets the pause after each frame
// (--pace-ms, 20 ms by default); with -v says which adapter. On failure reports the run's
// failure (the start-up message of the binding's code, the driver's own text, and for a
// missing permission the commands that grant it) and returns nullptr with `status` set:
// kExitNoAdapter, or kExitBadInput when several adapters qualify and no -i chose one.
std::unique_ptr<Binding> BindForCommand(const Invocation& inv, int& status);

// The one line for a refused open (without the tool's name): it names the adapter and gives
// the command that grants the permission to the binary at `binaryPath` (the opener).
Text PermissionMessage(const std::string& adapter, const std::string& binaryPath);

// The one line for a user outside the group quorvel, whom the opener refused.
Text GroupMessage();

}  // namespace qv::cli
