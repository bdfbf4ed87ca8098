// The adapters quorvel-cli can bind, found by the application's own registry walk (the one
// the family test picks) but without opening any of them, and their listing.
// Main thread only.
#pragma once

#include <iosfwd>
#include <optional>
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

// The adapter (its name for the port, "\\Device\\..." as the list has it) that the word `word`
// given to -i names: any word PrintAdapterList shows for it. Tried in this order: the key in
// any of its forms or the system's alias (system_adapters.h), the list's own name, the
// list's index, the system's index, the description. nullopt when none is named.
std::optional<std::string> ChosenAdapter(const std::string& word, const AdapterList& list,
                                         const std::vector<SystemAdapter>& adapters);

// The name for messages of the adapter `adapterName` (the list's form): the system's alias
// where it has one, else the interface name.
std::string AdapterShownName(const std::string& adapterName,
                             const std::vector<SystemAdapter>& adapters);

// A header line saying what each column is, then one line per adapter: index, description
// and the interface name, then the system's alias and index of it where they differ from
// that name, separated by tabs. Each of them is a name -i takes.
void PrintAdapterList(const AdapterList& list, std::ostream& out);

}  // namespace qv::cli
