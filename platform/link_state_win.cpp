/*
 * Reports the link of one adapter by polling the system's interface table. The adapter's name is
 * resolved to a LUID once, and later reads go by that LUID until the table no longer has the row;
 * the next read then looks the name up again. State hands out the cached answer until its refresh
 * time has passed, while StateNow reads at once and restarts that time. Nothing here locks, so
 * calls on one watch must not overlap.
 */
#include <winsock2.h>
//
#include <ws2ipdef.h>
//
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

#include "platform/ascii.h"
#include "platform/link_state.h"
#include "platform/win_path.h"

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The interface table's identifier of the adapter whose key or alias is `name`.
bool FindLuid(const std::string& name, NET_LUID& luid) {
  ULONG size = 16 * 1024;
  std::vector<uint8_t> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // When the buffer is too small the call writes the size it needs into `size`, and the next round
  // allocates that much. The table can grow between two calls, hence a loop, but a bounded one.
  for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buf.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC,
                              GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST |
                                  GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return false;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    // The key matches in either case, the alias only exactly.
    const bool byKey = a->AdapterName && EqualsIgnoreAsciiCase(a->AdapterName, name);
    if (byKey || (a->FriendlyName && NarrowName(a->FriendlyName) == name)) {
      luid = a->Luid;
      return true;
    }
  }
  return false;
}

class InterfaceTableWatch final : public LinkWatch {
 public:
  explicit InterfaceTableWatch(std::string name) : name_(std::move(name)) {}

  LinkState State() override {
    const SteadyClock::time_point now = SteadyClock::now();
    // next_ starts at the clock's epoch, so the first call goes through to a read.
    if (now < next_) return state_;
    return StateNow();
  }

  LinkState StateNow() override {
    next_ = SteadyClock::now() + kRefresh;
    state_ = Read();
    return state_;
  }

 private:
  LinkState Read() {
    if (!known_) {
      known_ = FindLuid(name_, luid_);
      // A name the table never had is no adapter of the table's: nothing is known of it.
      if (!known_) return seen_ ? LinkState::kGone : LinkState::kUnknown;
      seen_ = true;
    }
    MIB_IF_ROW2 row{};
    row.InterfaceLuid = luid_;
    const DWORD rc = GetIfEntry2(&row);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_NOT_FOUND) {
      known_ = false;  // a re-plugged adapter may come back under another identifier
      return LinkState::kGone;
    }
    if (rc != NO_ERROR) return LinkState::kUnknown;
    // Tested before OperStatus: a disconnected medium means down whatever the status says.
    if (row.MediaConnectState == MediaConnectStateDisconnected) return LinkState::kDown;
    switch (row.OperStatus) {
      case IfOperStatusDown:
      case IfOperStatusLowerLayerDown:
      case IfOperStatusNotPresent:
        return LinkState::kDown;
      // Statuses that do not plainly say down, such as dormant or unknown, count as up.
      default:
        return LinkState::kUp;
    }
  }

  const std::string name_;
  bool known_ = false;  // luid_ is the adapter's
  bool seen_ = false;   // the table had it once
  NET_LUID luid_{};
  SteadyClock::time_point next_{};
  LinkState state_ = LinkState::kUnknown;
};

}  // namespace

std::unique_ptr<LinkWatch> WatchLink(const std::string& name, std::string& error) {
  (void)error;
  // No look-up happens yet: a name the table lacks is no error here and shows as kUnknown at the
  // first read.
  return std::make_unique<InterfaceTableWatch>(name);
}

}  // namespace qv
