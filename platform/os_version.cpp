/*
 * Tells the system family by comparing the host's identifier, or the override a ScopedPlatformId
 * has set, with the wanted one.
 */
#include "platform/os_version.h"

#include "platform/user_prompt.h"

namespace qv {
namespace {

// A flag of its own, because an empty g_override is a valid override: it stands for an unreadable
// identifier.
bool g_overridden = false;
std::optional<int> g_override;

bool IsPlatform(int wanted) {
  std::optional<int> id = QueryPlatformId();
  if (!id) {
    UserPrompt::Current().ShowMessage(Translate(kMsgOsVersionFail));
    return false;
  }
  return *id == wanted;
}

}  // namespace

std::optional<int> QueryPlatformId() { return g_overridden ? g_override : HostPlatformId(); }

bool COsVersion::IsWin9x() const { return IsPlatform(kPlatformWin9x); }
bool COsVersion::IsWinNT() const { return IsPlatform(kPlatformWinNT); }

ScopedPlatformId::ScopedPlatformId(std::optional<int> id) {
  g_overridden = true;
  g_override = id;
}

ScopedPlatformId::~ScopedPlatformId() {
  // Goes back to the host's answer, not to an earlier override.
  g_overridden = false;
  g_override.reset();
}

}  // namespace qv
