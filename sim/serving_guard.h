// The check veltra-sim makes before it opens an interface: it serves only the veth end of a
// named network namespace (one that `ip netns add` made, as the project's test and lab
// scripts do), never an interface of the machine's own namespace.
#pragma once

#include <string>

namespace qv {

// True when the calling process is in a namespace listed under /run/netns and `ifname` is
// a veth interface there. False with the reason in `why` otherwise.
bool MayServeInterface(const std::string& ifname, std::string& why);

}  // namespace qv
