/*
 * Turns the word a user typed into one spelling of a device name, and wraps the blocking
 * TargetDevice calls so that a wait line is shown while they run. Each search or identity read
 * builds a fresh TargetDevice from lan.ForSession, so what one step learns reaches the next only
 * through the caller's LanSettings. The identity readers are stacked: ReadDeviceIdentity adds the
 * failure report to TryReadDeviceIdentity, which adds a StatusLine to ReadIdentityWaiting.
 */
#include "cli/wire/device_ops.h"

#include <cctype>
#include <functional>
#include <iostream>
#include <ostream>
#include <utility>

#include "cli/cli_common.h"
#include "platform/ascii.h"
#include "platform/mac_address.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

bool AllHex(const std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i) {
    // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte in the
    // word can be.
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool IsDeviceName(const std::string& text) {
  // ZK000002 has 8 characters and its digits are checked from index 2; a ZK word with a non-hex
  // digit is refused here.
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
  if (IsDeviceName(word)) {
    mac = TargetDevice::DeviceNameToMac(word);
  } else if (!ParseMac(text, mac)) {
    return std::nullopt;
  }
  // Going through the MAC gives a single spelling however the device was typed, so callers can
  // compare the result with searched names by plain equality.
  return TargetDevice::MacToDeviceName(mac);
}

bool ErrIsTerminal(const Invocation& inv) {
  // The real terminal test only when the stream is the process's standard error.
  return &inv.err == &std::cerr && StderrIsTerminal();
}

namespace {

// Runs `work` with `text` on `line` meanwhile, unless the run shows no wait lines.
template <typename Work>
auto Waiting(const Invocation& inv, StatusLine& line, std::function<std::string(int)> text,
             Work work) {
  // Quiet and JSON runs do the same work on the same path, without a ticker.
  if (inv.options.quiet || inv.options.progress == ProgressMode::kJson) return work();
  decltype(work()) result;
  {
    // The inner block ends the ticker's life before the line is cleared, so the ticker is gone by
    // the time Clear runs.
    Ticker ticker(line, std::move(text));
    result = work();
  }
  line.Clear();
  return result;
}

}  // namespace

int SearchDevices(const Invocation& inv, StatusLine& line, PacketPort& port, LanSettings& lan,
                  std::vector<std::string>& names) {
  TargetDevice device(port, inv.clock, lan.ForSession(inv.keyword));
  const int n =
      Waiting(inv, line, SearchCountdownText, [&] { return device.ListDevices(names, lan); });
  // The status from Failure is dropped because callers need the count; they test for a negative
  // value and choose the exit status themselves.
  if (n < 0) {
    Failure(inv, kExitDeviceFailed, Tr(kMsgBroadcastError), Tr("the search could not broadcast"));
  }
  return n;
}

int SearchDevices(const Invocation& inv, PacketPort& port, LanSettings& lan,
                  std::vector<std::string>& names) {
  StatusLine line(inv.err, ErrIsTerminal(inv));
  return SearchDevices(inv, line, port, lan, names);
}

std::optional<uint16_t> ReadIdentityWaiting(const Invocation& inv, StatusLine& line,
                                            PacketPort& port, LanSettings& lan,
                                            const std::string& name, IdentityRecord& out) {
  TargetDevice device(port, inv.clock, lan.ForSession(inv.keyword));
  const MacAddress mac = TargetDevice::DeviceNameToMac(name);
  const int rc = Waiting(
      inv, line, [&name](int s) { return IdentityWaitText(name, s); },
      [&] { return device.GetDeviceIdentityOn(mac, out, lan); });
  if (rc != 0) return std::nullopt;
  return device.TypeMode();
}

bool TryReadDeviceIdentity(const Invocation& inv, PacketPort& port, LanSettings& lan,
                           const std::string& name, IdentityRecord& out) {
  StatusLine line(inv.err, ErrIsTerminal(inv));
  return ReadIdentityWaiting(inv, line, port, lan, name, out).has_value();
}

bool ReadDeviceIdentity(const Invocation& inv, PacketPort& port, LanSettings& lan,
                        const std::string& name, IdentityRecord& out) {
  if (TryReadDeviceIdentity(inv, port, lan, name, out)) return true;
  Failure(inv, kExitDeviceFailed, Tr(kMsgAccessTargetError), NoIdentityText(name));
  return false;
}

bool LockToRead(const Invocation& inv, const std::string& device, UpgradeLock& lock) {
  // The lock goes into the caller's object so that it outlasts this call; a refused one still
  // carries the reason, as plain and as shown text.
  lock = UpgradeLock::Take(TargetDevice::DeviceNameToMac(device));
  if (lock.held()) return true;
  Failure(inv, kExitDeviceFailed, {lock.refusal(), lock.refusalShown()});
  return false;
}

Text NoIdentityText(const std::string& device) {
  return Tr("%s did not answer the identity query", {device});
}

Text NotInSearchText(const std::string& device) {
  return Tr("%s did not answer the search", {device});
}

}  // namespace qv::cli
