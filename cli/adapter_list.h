// The adapters quorvel-cli can bind, found by the application's own registry walk (the one
// the family test picks) but without opening any of them, and their listing.
// Main thread only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "net/adapter_enum.h"
#include "platform/clock.h"
#include "platform/system_adapters.h"

namespace qv::cli {

// Fills `list` as the start-up walk would and returns 0 when it holds at least one adapter,
// else the walk's code (1 none, 3 the registry key did not open). No packet driver is in
// place during the walk, so no adapter is opened (on the Windows 95/98 path, whose test opens
// would then all fail, nothing is listed; Linux reports the NT family).
// `clock` times the walk's port.
int ListHostAdapters(AdapterList& list, Clock& clock);

// The adapter list of --demo: the virtual wire alone.
AdapterList DemoAdapterList();

// The system's adapter named `name` in the list when the system gives it other names (an
// alias and an index, as on Windows); nullptr otherwise.
const SystemAdapter* OtherNames(const std::string& name,
                                const std::vector<SystemAdapter>& adapters);

// One line per adapter: index, description and the interface name that -i takes, then the
// system's alias and index of it where they differ from that name, separated by tabs.
void PrintAdapterList(const AdapterList& list, std::ostream& out);

}  // namespace qv::cli
