#include "cli/device_ops.h"

#include <cctype>
#include <iostream>
#include <ostream>

#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

bool AllHex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

}  // namespace

bool IsDeviceName(const std::string& text) {
  if (text.size() == 8 && text.rfind("ZK", 0) == 0) return AllHex(text, 2);
  return text.size() == 12 && AllHex(text, 0);
}

StatusLine& ProgressLine(const Invocation& inv) {
  // The real terminal test only when the stream is the process's standard error.
  static StatusLine line(inv.err, &inv.err == &std::cerr && StderrIsTerminal());
  return line;
}

int SearchDevices(const Invocation& inv, PacketPort& port, std::vector<std::string>& names) {
  TargetDevice device(port);
  int n;
  {
    Ticker countdown(ProgressLine(inv), SearchCountdownText);
    n = device.ListDevices(names);
  }
  ProgressLine(inv).End();
  if (n < 0) inv.err << kMsgBroadcastError << '\n';
  return n;
}

bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& name,
                        IdentityRecord& out) {
  TargetDevice device(port);
  int rc;
  {
    Ticker wait(ProgressLine(inv), [&name](int s) { return IdentityWaitText(name, s); });
    rc = device.GetDeviceIdentity(TargetDevice::DeviceNameToMac(name), out);
  }
  ProgressLine(inv).End();
  if (rc != 0) {
    inv.err << kMsgAccessTargetError << '\n';
    return false;
  }
  return true;
}

}  // namespace qv::cli
