// The operating-system family test that picks the adapter walk.
//
// The platform identifier is 1 for the Windows 95/98 family, 2 for the NT family, anything
// else for neither, or unreadable. On Linux the host reports the NT family, whose walk the
// host registry serves. Tests override the identifier (ScopedPlatformId). GUI thread only.
#pragma once

#include <optional>

#include "platform/i18n.h"

namespace qv {

constexpr int kPlatformWin9x = 1;
constexpr int kPlatformWinNT = 2;

constexpr char kMsgOsVersionFail[] = N_("Get OSVersionInfo Fail");

// The identifier the system reports, or nullopt when it cannot be read.
std::optional<int> QueryPlatformId();
// The host's own answer, whatever is overridden.
std::optional<int> HostPlatformId();

class COsVersion {
 public:
  // True when the identifier is 1 (resp. 2). When it cannot be read each shows
  // "Get OSVersionInfo Fail" through the user prompt and returns false.
  bool IsWin9x() const;
  bool IsWinNT() const;
};

// Replaces the identifier QueryPlatformId reports for the lifetime of a scope (tests);
// nullopt makes it unreadable.
class ScopedPlatformId {
 public:
  explicit ScopedPlatformId(std::optional<int> id);
  ~ScopedPlatformId();
  ScopedPlatformId(const ScopedPlatformId&) = delete;
  ScopedPlatformId& operator=(const ScopedPlatformId&) = delete;
};

}  // namespace qv
