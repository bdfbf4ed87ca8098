// The state of one adapter's link as the system keeps it: whether the interface is up with a
// carrier, down (no carrier: a cable pulled at either end, the interface taken down) or gone
// (no adapter of that name any more). A send that succeeded says nothing of the link (a
// frame sent into a link without carrier is dropped by the system without a word), and a
// send that failed does not say whether the adapter is coming back: the packet drivers ask
// this instead.
//
// Linux: a netlink route socket subscribed to the kernel's link messages (RTM_NEWLINK,
// RTM_DELLINK) in the network namespace of the thread that opens the watch; the carrier is
// IFF_UP with IFF_LOWER_UP and an operstate that is not down. Windows: the adapter's entry in
// the interface table (GetIfEntry2: its media connect state and operational status), read
// again at most every kRefresh. A watch is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

enum class LinkState : uint8_t {
  kUnknown,  // the system does not say (nothing is held back for it)
  kUp,
  kDown,
  kGone,
};

class LinkWatch {
 public:
  // How old a state read by polling may get (Windows).
  static constexpr std::chrono::milliseconds kRefresh{100};

  virtual ~LinkWatch() = default;
  // The state from every change the system has reported so far, at most kRefresh old;
  // does not wait.
  virtual LinkState State() = 0;
  // The state read from the system now (after a failed send, say).
  virtual LinkState StateNow() { return State(); }
};

// Watches the adapter `name`: the interface's name on Linux; on Windows the system's key of
// it ("{GUID}") or its alias. nullptr with the reason in `error` when the system cannot be
// asked at all; an adapter not there now gives a watch that says kGone until it is.
std::unique_ptr<LinkWatch> WatchLink(const std::string& name, std::string& error);

}  // namespace qv
