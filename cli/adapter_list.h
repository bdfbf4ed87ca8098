// The adapters quorvel-cli can bind, found by the application's own registry walk (the one
// the family test picks) but without opening any of them, and their listing.
// Main thread only.
#pragma once

#include <iosfwd>

#include "net/adapter_enum.h"

namespace qv::cli {

// Fills `list` as the start-up walk would and returns 0 when it holds at least one adapter,
// else the walk's code (1 none, 3 the registry key did not open). No packet driver is in
// place during the walk, so no adapter is opened (on the Windows 95/98 path, whose test opens
// would then all fail, nothing is listed; Linux reports the NT family).
int ListHostAdapters(AdapterList& list);

// The adapter list of --demo: the virtual wire alone.
AdapterList DemoAdapterList();

// One line per adapter: index, description and the interface name that -i takes,
// separated by tabs.
void PrintAdapterList(const AdapterList& list, std::ostream& out);

}  // namespace qv::cli
