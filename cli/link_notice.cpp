/*
 * Prints a notice whenever the port reports its link down or back, for as long as a LinkNotices
 * object lives. Its constructor installs the listener and its destructor removes it, so the port
 * and the stream must outlive the object.
 */
#include "cli/link_notice.h"

#include <ostream>

#include "cli/cli_common.h"
#include "platform/packet_driver.h"

namespace qv::cli {

std::string LinkDownText(const std::string& iface, const std::string& reason) {
  std::string text = std::string(kToolName) + ": the link is down on " + iface;
  if (!reason.empty()) text += " (" + reason + ")";
  return text + "; the upgrade waits for it to come back";
}

std::string LinkBackText(const std::string& iface) {
  return std::string(kToolName) + ": the link is back on " + iface + "; the upgrade goes on";
}

LinkNotices::LinkNotices(PacketPort& port, std::ostream& err) : port_(port) {
  const std::string iface = InterfaceNameFromAdapterName(port.AdapterName());
  // The name is copied because the constructor's local is gone when the listener runs.
  port.SetLinkListener([&err, iface](bool up, const std::string& reason) {
    // The leading line end keeps the notice off a progress line still standing unfinished.
    err << '\n' << (up ? LinkBackText(iface) : LinkDownText(iface, reason)) << '\n' << std::flush;
  });
}

LinkNotices::~LinkNotices() { port_.SetLinkListener(nullptr); }

}  // namespace qv::cli
