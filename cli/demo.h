// --demo: the in-process virtual wire on the system clock with the two emulated devices of
// the demonstration set, and a working directory holding its images.
//
// main() prepares the directory before the key word is loaded; a command that uses the wire
// makes one DemoWire and binds the port to it (cli/binding.h). Main thread; the wire
// delivers delayed replies from its own thread.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/virtual_wire.h"
#include "sim/wire_station.h"

namespace qv::cli {

// Makes the current directory the demonstration folder: the -C folder when one was given
// (already current), else a folder of this user's own under the temporary directory
// ($TMPDIR or /tmp, "quorvel-demo-UID", kept between runs). Writes the demonstration images
// there when it holds no image. False with one line on `err` when the folder cannot be made,
// is not this user's own, or the images cannot be written.
bool PrepareDemoDirectory(const std::string& givenDirectory, std::ostream& err);

// The folder PrepareDemoDirectory uses when no -C is given.
std::string DefaultDemoDirectory();

// The virtual wire with the demonstration devices attached, as they run before any upgrade.
class DemoWire {
 public:
  DemoWire();
  DemoWire(const DemoWire&) = delete;
  DemoWire& operator=(const DemoWire&) = delete;

  VirtualWire& wire() { return wire_; }

 private:
  VirtualWire wire_;
  EmulatorStation station_{wire_};
};

}  // namespace qv::cli
