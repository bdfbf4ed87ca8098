/*
 * Turns the DEVICE word into one standard name and runs the two wire queries, search and identity
 * read, with a waiting line on show. Both queries build a TargetDevice on the caller's port and
 * share the one status line from ProgressLine. With -q or JSON progress they run silently.
 * ReadDeviceIdentity adds the failure report to TryReadDeviceIdentity, which stays quiet so that a
 * caller can carry on.
 */
#include "cli/device_ops.h"

#include <cctype>
#include <iostream>
#include <ostream>

#include "cli/cli_common.h"
#include "platform/ascii.h"
#include "platform/mac_address.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

bool AllHex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    // The cast is needed because isxdigit is undefined for negative char values, which bytes above
    // 127 can give.
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool IsDeviceName(const std::string& text) {
  // Eight characters starting with ZK are judged here on their last six; any other text must be
  // exactly twelve hex digits.
  if (text.size() == 8 && text.rfind("ZK", 0) == 0) return AllHex(text, 2);
  return text.size() == 12 && AllHex(text, 0);
}

}  // namespace

std::optional<std::string> ParseDevice(const std::string& text) {
  MacAddress mac{};
  // A name in any case: the "ZK" prefix as the list prints it, the digits either way.
  std::string word = text;
  if (word.size() >= 2 && AsciiLower(word[0]) == 'z' && AsciiLower(word[1]) == 'k') {
    word[0] = 'Z';
    word[1] = 'K';
  }
  // Tried before the MAC form. For example, zk00000a becomes ZK00000a, passes as a name and is
  // turned into an address, from which the name is then rebuilt in its standard spelling.
  if (IsDeviceName(word)) {
    mac = TargetDevice::DeviceNameToMac(word);
  } else if (!ParseMac(text, mac)) {
    return std::nullopt;
  }
  return TargetDevice::MacToDeviceName(mac);
}

StatusLine& ProgressLine(const Invocation& inv) {
  // The real terminal test only when the stream is the process's standard error.
  static StatusLine line(inv.err, &inv.err == &std::cerr && StderrIsTerminal());
  return line;
}

int SearchDevices(const Invocation& inv, PacketPort& port, std::vector<std::string>& names) {
  TargetDevice device(port);
  int n;
  if (inv.options.quiet || inv.options.progress == ProgressMode::kJson) {
    n = device.ListDevices(names);
  } else {
    {
      // The inner block destroys the Ticker before Clear runs, so no live countdown remains when
      // the line is wiped.
      Ticker countdown(ProgressLine(inv), SearchCountdownText);
      n = device.ListDevices(names);
    }
    ProgressLine(inv).Clear();
  }
  // The failure is reported here, so callers only need to test for a negative count and return.
  if (n < 0) Failure(inv, kExitDeviceFailed, kMsgBroadcastError, "the search could not broadcast");
  return n;
}

bool TryReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& name,
                           IdentityRecord& out) {
  TargetDevice device(port);
  // A device named without a search may answer under either type field.
  const auto read = [&] {
    const MacAddress mac = TargetDevice::DeviceNameToMac(name);
    // Once a search has settled the type field only that one is used; otherwise the any-type read
    // is needed.
    return port.SearchTypeKnown() ? device.GetDeviceIdentity(mac, out)
                                  : device.GetDeviceIdentityAnyType(mac, out);
  };
  int rc;
  if (inv.options.quiet || inv.options.progress == ProgressMode::kJson) {
    rc = read();
  } else {
    {
      Ticker wait(ProgressLine(inv), [&name](int s) { return IdentityWaitText(name, s); });
      rc = read();
    }
    ProgressLine(inv).Clear();
  }
  // Only 0 means that a record was read; every other code is treated as no answer.
  return rc == 0;
}

bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, const std::string& name,
                        IdentityRecord& out) {
  if (TryReadDeviceIdentity(inv, port, name, out)) return true;
  Failure(inv, kExitDeviceFailed, kMsgAccessTargetError,
          name + " did not answer the identity query");
  return false;
}

}  // namespace qv::cli
