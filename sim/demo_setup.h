// The demonstration run: the in-process virtual wire on the process's clock with the two
// emulated devices of the demonstration set, a folder holding its images, and a registry
// that lists the virtual wire as the one adapter.
//
// quorvel --demo and quorvel-cli --demo both use it. Main thread; the wire delivers delayed
// replies from its own thread.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/registry.h"
#include "sim/virtual_wire.h"
#include "sim/wire_station.h"

namespace qv {

// The folder used when none is given: "quorvel-demo-UID" under $TMPDIR or /tmp, kept
// between runs.
std::string DefaultDemoDirectory();
// How a help text names that folder to this system's users: "$TMPDIR/quorvel-demo-UID" on
// Linux, "%TEMP%\quorvel-demo" on Windows.
std::string DefaultDemoDirectoryHelp();

// Makes the current directory the demonstration folder: stays in the current directory when
// `givenDirectory` is not empty (the caller already changed to it), else changes to
// DefaultDemoDirectory(), which must be a private folder of this user. Writes the
// demonstration images there when it holds no image. False with one line, prefixed with
// `tool` + " --demo: ", on `err` when the folder cannot be made or used, or the images
// cannot be written.
bool PrepareDemoDirectory(const std::string& givenDirectory, const std::string& tool,
                          std::ostream& err);

// The demonstration's own upgrade history: "history.jsonl" in the demonstration folder,
// which must be the current directory (PrepareDemoDirectory), as an absolute path. Its
// sessions never mix with the user's history.
std::string DemoHistoryPath();

// The virtual wire with the demonstration devices attached, as they run before any upgrade,
// on `clock` (the process's, which must outlive it).
class DemoWire {
 public:
  explicit DemoWire(Clock& clock);
  DemoWire(const DemoWire&) = delete;
  DemoWire& operator=(const DemoWire&) = delete;

  VirtualWire& wire() { return wire_; }

 private:
  VirtualWire wire_;
  EmulatorStation station_{wire_};
};

// A registry whose network-cards key lists one card: the virtual wire.
class DemoRegistry : public MemoryRegistry {
 public:
  DemoRegistry();
};

constexpr char kDemoAdapterDescription[] = "Virtual wire with two emulated devices (demonstration)";

}  // namespace qv
