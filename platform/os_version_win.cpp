/*
 * Asks Windows for its platform identifier.
 */
#include <windows.h>

#include "platform/os_version.h"

namespace qv {

std::optional<int> HostPlatformId() {
  OSVERSIONINFOA info{};
  // The call fails unless the size is set first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return std::nullopt;
  return static_cast<int>(info.dwPlatformId);
}

}  // namespace qv
