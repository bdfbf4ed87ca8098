// Adapter names as the packet library of Windows and the system know them. Pure, so that it
// is tested on either system; any thread.
#pragma once

#include <string>

namespace qv {

struct WpcapName {
  std::string pcapName;   // what the packet library opens
  std::string systemKey;  // the system's name of the adapter ("{GUID}"), for its address
};

// "\Device\{GUID}" (the network-cards list's service name) and "\Device\NPF_{GUID}" (the
// library's own) both give "\Device\NPF_{GUID}" and "{GUID}"; "NPF_" in any case. Any other
// name, with or without "\Device\", is given bare for both (wine's library opens the host's
// interfaces by their names).
WpcapName WpcapNameForAdapter(const std::string& adapterName);

}  // namespace qv
