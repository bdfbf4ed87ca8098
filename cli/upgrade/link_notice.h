// The lines quorvel-cli writes when the PC's link fails during a session and when it comes
// back: each once per fault, on standard error.
#pragma once

#include <iosfwd>
#include <string>

#include "net/packet_port.h"

namespace qv::cli {

// The line for a link that went down on `iface` (with the driver's `reason`, if any).
std::string LinkDownText(const std::string& iface, const std::string& reason);
// The line for the link back on `iface`.
std::string LinkBackText(const std::string& iface);

// Writes those lines on `err` while it lives; the port's listener is removed when it goes.
class LinkNotices {
 public:
  LinkNotices(PacketPort& port, std::ostream& err);
  ~LinkNotices();
  LinkNotices(const LinkNotices&) = delete;
  LinkNotices& operator=(const LinkNotices&) = delete;

 private:
  PacketPort& port_;
};

}  // namespace qv::cli
