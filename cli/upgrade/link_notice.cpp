/*
 * Turns the port's link events into lines on a stream: the constructor registers a listener, which
 * picks one of the two text functions for each event.
 */
#include "cli/upgrade/link_notice.h"

#include <ostream>

#include "cli/cli_common.h"
#include "platform/packet_driver.h"
#include "platform/terminal_text.h"

namespace qv::cli {

std::string LinkDownText(const std::string& iface, const std::string& reason) {
  const std::string shownIface = TerminalText(iface);
  const std::string down =
      reason.empty()
          ? FillIn(_("the link is down on %s; the upgrade waits for it to come back"), {shownIface})
          : FillIn(_("the link is down on %s (%s); the upgrade waits for it to come back"),
                   {shownIface, TerminalText(reason)});
  return std::string(kToolName) + ": " + down;
}

std::string LinkBackText(const std::string& iface) {
  return std::string(kToolName) + ": " +
         FillIn(_("the link is back on %s; the upgrade goes on"), {TerminalText(iface)});
}

LinkNotices::LinkNotices(PacketPort& port, std::ostream& err) : port_(port) {
  const std::string iface = port.ShownName();
  // The listener keeps `err` by reference, so the stream must outlive this object; the name is
  // captured by copy because the local ends with the constructor.
  port.SetLinkListener([&err, iface](bool up, const std::string& reason) {
    // The leading newline keeps the notice off a progress line left unfinished.
    err << '\n' << (up ? LinkBackText(iface) : LinkDownText(iface, reason)) << '\n' << std::flush;
  });
}

LinkNotices::~LinkNotices() { port_.SetLinkListener(nullptr); }

}  // namespace qv::cli
