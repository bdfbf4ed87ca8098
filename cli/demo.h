// --demo for quorvel-cli: the shared demonstration set-up (sim/demo_setup.h) under the
// tool's name.
//
// main() prepares the directory before the key word is loaded; a command that uses the wire
// makes one DemoWire and binds the port to it (cli/wire/binding.h).
#pragma once

#include <iosfwd>
#include <string>

#include "sim/demo_setup.h"

namespace qv::cli {

// PrepareDemoDirectory of sim/demo_setup.h, with this tool's name in its messages.
bool PrepareDemoDirectory(const std::string& givenDirectory, std::ostream& err);

using qv::DefaultDemoDirectory;

}  // namespace qv::cli
