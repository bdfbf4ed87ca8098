// The system's own names of its network adapters, so that a user may name one as the system
// shows it. No state; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct SystemAdapter {
  // The adapter list's name of it: the interface on Linux, "{GUID}" on Windows.
  std::string key;
  // The name a user sees: the interface on Linux, "Ethernet 2" on Windows.
  std::string alias;
  unsigned index = 0;  // the system's interface index
};

// The adapters the system knows now, in its order; empty when it does not say.
std::vector<SystemAdapter> SystemAdapters();

// The key a name of the packet library or the system stands for: "\Device\NPF_{GUID}",
// "\Device\{GUID}", "NPF_{GUID}" and a GUID without braces all give "{GUID}" (prefixes in
// any case); any other name is given as it is.
std::string AdapterKeyOf(const std::string& name);

// The key of the adapter `name` stands for: its key in any of AdapterKeyOf's forms (case
// ignored), its alias (exact, else case ignored), or, when `byIndex`, its index in decimal,
// tried in this order. nullopt when none is named.
std::optional<std::string> FindSystemAdapter(const std::string& name,
                                             const std::vector<SystemAdapter>& adapters,
                                             bool byIndex = true);

// The adapter whose key is `key` (case ignored), or nullptr.
const SystemAdapter* SystemAdapterByKey(const std::string& key,
                                        const std::vector<SystemAdapter>& adapters);

}  // namespace qv
