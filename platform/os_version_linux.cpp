#include "platform/os_version.h"

namespace qv {

// The host registry presents the network cards in the NT layout.
std::optional<int> HostPlatformId() { return kPlatformWinNT; }

}  // namespace qv
