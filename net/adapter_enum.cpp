/*
 * Finds the adapters the registry lists, binds one to the packet port and explains a failure to
 * the user. RunStartupBinding picks the walk by operating system family; the walk fills an
 * AdapterList and ends in BindAdapter, whose code becomes the walk's own result. The list outlives
 * the walk, so its selected index still tells which adapter was tried when the outcome is put
 * together. ReportStartup shows that outcome, while BindFailureReason and GrantCommand supply the
 * reason and the shell command that can go with it.
 */
#include "net/adapter_enum.h"

#include <iostream>

#include "net/packet_port.h"
#include "platform/ascii.h"
#include "platform/os_version.h"
#include "platform/packet_driver.h"
#include "platform/program_path.h"
#include "platform/registry.h"
#include "platform/terminal_text.h"
#include "platform/user_prompt.h"
#include "platform/wire_opener.h"

namespace qv {
namespace {

// A text value of `key`, or "" when it is missing or does not fit.
std::string TextValue(Registry& reg, RegKey key, const char* name) {
  std::vector<uint8_t> data;
  if (!reg.QueryValue(key, name, kValueTextSize, &data)) return "";
  return RegistryText(data);
}

}  // namespace

void AdapterList::Add(std::string deviceName, std::string description) {
  m_deviceNames.push_back(std::move(deviceName));
  m_descriptions.push_back(std::move(description));
  // BindAdapter and the walks test m_count, not the vectors, so entries have to be added through
  // here to be seen.
  m_count = static_cast<int>(m_deviceNames.size());
}

int EnumAdapters9x(PacketPort& port, AdapterList& list, const AdapterChooser& choose,
                   Registry& reg) {
  RegKey classKey;
  if (!reg.OpenKey(kLocalMachine, kNetClassKey, &classKey)) return kBindRegistryFailed;
  bool everyOpenSucceeded = true;
  std::string name;
  for (uint32_t index = 0; reg.EnumKey(classKey, index, kSubkeyNameSize, &name); ++index) {
    // An adapter that opened in the previous round is still open here, whether it was listed or
    // turned down. Closing it at the top covers both cases, and the close after the loop takes
    // care of the last one.
    if (port.AdapterHandle() != -1) port.ClosePort();
    if (port.OpenAdapter(name) == -1) {
      // A failed open does not end the walk; it matters only if nothing is listed in the end. With
      // three subkeys, one failing to open and two of the wrong medium, the result is
      // kBindOpenFailed; had all three opened, it would be kBindNoAdapter.
      everyOpenSucceeded = false;
      continue;
    }
    if (port.CheckMedium() != kMediumOk) continue;
    std::string description;
    RegKey sub;
    // The description is only for display, so an adapter whose key does not open is still listed,
    // with an empty one.
    if (reg.OpenKey(classKey, name, &sub)) {
      description = TextValue(reg, sub, "DriverDesc");
      reg.CloseKey(sub);
    }
    list.Add(name, description);
  }
  reg.CloseKey(classKey);
  // The handle is cleared with the close, so the binding step never sees a stale one.
  if (port.AdapterHandle() != -1) port.ClosePort();
  if (list.m_count == 0) return everyOpenSucceeded ? kBindNoAdapter : kBindOpenFailed;
  return BindAdapter(port, list, choose);
}

int EnumAdaptersNT(PacketPort& port, AdapterList& list, const AdapterChooser& choose,
                   Registry& reg) {
  RegKey cardsKey;
  if (!reg.OpenKey(kLocalMachine, kNetworkCardsKey, &cardsKey)) return kBindRegistryFailed;
  std::string name;
  for (uint32_t index = 0; reg.EnumKey(cardsKey, index, kSubkeyNameSize, &name); ++index) {
    RegKey card;
    if (!reg.OpenKey(cardsKey, name, &card)) continue;
    std::vector<uint8_t> hidden;
    // Only the success of the query counts and the data is not looked at, so a "Hidden" value of
    // zero hides the card too.
    if (!reg.QueryValue(card, "Hidden", kHiddenValueSize, &hidden)) {
      list.Add(kDevicePrefix + TextValue(reg, card, "ServiceName"),
               TextValue(reg, card, "Description"));
    }
    reg.CloseKey(card);
  }
  reg.CloseKey(cardsKey);
  if (list.m_count == 0) return kBindNoAdapter;
  return BindAdapter(port, list, choose);
}

int BindAdapter(PacketPort& port, AdapterList& list, const AdapterChooser& choose) {
  if (list.m_count == 0) return kBindNoAdapter;
  // An empty chooser is allowed and must not be called, since an empty std::function throws; the
  // index then stays as the list came, 0 for a fresh one.
  if (list.m_count >= 2 && choose) choose(list);
  // A chooser that leaves a bad index cannot bind past the list.
  if (list.m_selected < 0 || list.m_selected >= list.m_count) list.m_selected = 0;
  if (port.OpenAdapter(list.m_deviceNames[list.m_selected]) == -1) return kBindOpenFailed;
  // Each failure from here on undoes the steps that succeeded before it: the adapter alone if the
  // event cannot be made, the adapter and the event if reception does not start.
  if (port.CreateRequestEvent() != kRequestEventOk) {
    port.ClosePort();
    return kBindEventFailed;
  }
  if (port.StartReception() != kReceptionOk) {
    port.ClosePort();
    port.CloseRequestEvent();
    return kBindReceptionFailed;
  }
  return kBindOk;
}

std::optional<std::string> StartupMessage(int code) {
  switch (code) {
    case kBindNoAdapter:
      return kMsgNoLanCard;
    case kBindOpenFailed:
      return std::string(kMsgOpenFailedHead) + kMsgOpenFailedExplanation;
    case kBindRegistryFailed:
      return kMsgOpenRegistryFail;
    case kBindEventFailed:
      return kMsgOpenEventFail;
    case kBindReceptionFailed:
      return kMsgStartReceptionFail;
    default:
      return std::nullopt;
  }
}

StartupOutcome RunStartupBinding(PacketPort& port, const AdapterChooser& choose, Registry& reg) {
  StartupOutcome out;
  COsVersion os;
  AdapterList list;
  if (os.IsWin9x()) {
    out.code = EnumAdapters9x(port, list, choose, reg);
    out.walked = true;
  } else if (os.IsWinNT()) {
    out.code = EnumAdaptersNT(port, list, choose, reg);
    out.walked = true;
  } else {
    // The code stays kBindOk and exitProcess stays false on this path, so a caller must look at
    // `walked` to tell it from a successful binding.
    out.message = kMsgOsNotSupported;
    return out;
  }
  if (out.code != kBindOk) {
    out.message = StartupMessage(out.code);
    out.exitProcess = true;
    out.exitStatus = 0;
    if (out.code == kBindOpenFailed) {
      out.driverError = port.LastError();
      // The binding step left m_selected on the adapter it tried to open.
      if (list.m_count > 0) {
        // With a filled list, kBindOpenFailed can only come from BindAdapter, which has already
        // brought the index into range.
        out.interfaceName =
            InterfaceNameFromAdapterName(list.m_deviceNames[static_cast<size_t>(list.m_selected)]);
      }
    }
  }
  return out;
}

bool ReportStartup(const StartupOutcome& outcome) {
  // The driver's reason goes out first, so that it is on the terminal while the box is up.
  if (!outcome.driverError.empty()) std::cerr << TerminalLines(outcome.driverError) << '\n';
  if (outcome.message) UserPrompt::Current().ShowMessage(*outcome.message);
  return outcome.exitProcess;
}

bool IsPermissionError(const std::string& driverText) {
  const std::string lower = AsciiLowerCopy(driverText);
  // "Operation not permitted" does not contain "permission" and needs its own test. EPERM is
  // looked for in the original text, because the lowered copy holds no capitals.
  return lower.find("operation not permitted") != std::string::npos ||
         lower.find("permission") != std::string::npos ||
         driverText.find("EPERM") != std::string::npos;
}

BindReason BindFailureReason(int code, const std::string& driverText) {
  if (code == kBindNoAdapter) return BindReason::kNoAdapter;
  if (code != kBindOpenFailed || driverText.empty()) return BindReason::kNone;
  // The opener's own refusals are sorted out before the general text search, so a group refusal
  // whose text also speaks of permission is still reported as a group matter.
  switch (WireRefusalOf(driverText)) {
    case WireRefusal::kNotInGroup:
      return BindReason::kNotInGroup;
    case WireRefusal::kNoCapability:
      return BindReason::kPermission;
    case WireRefusal::kNone:
      break;
  }
  return IsPermissionError(driverText) ? BindReason::kPermission : BindReason::kDriver;
}

namespace {

// `text` as one word of a POSIX shell, in single quotes.
std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
  // escaped quote and opens it again: a'b becomes 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string GrantCommand(const std::string& path) {
  // The script is one word for sudo's shell, and the path one word inside it.
  const std::string script = "f=" + ShellWord(path) +
                             "; getent group quorvel >/dev/null || groupadd --system quorvel; "
                             "chgrp quorvel \"$f\" && chmod 0750 \"$f\" && "
                             "setcap cap_net_raw=ep \"$f\"";
  // Quoting the whole script again also quotes the quotes around the path; the outer shell removes
  // one layer and the inner one the other. Within the script, chgrp comes before setcap because
  // changing a file's group on Linux drops its capabilities. If the group could not be made, chgrp
  // fails and the && chain stops before anything is granted.
  return "sudo sh -c " + ShellWord(script);
}

std::string GrantedProgramPath(const std::string& fallback) {
  if (std::string opener = WireOpenerPath(); !opener.empty()) return opener;
  const std::string path = ProgramPath();
  return path.empty() ? fallback : path;
}

}  // namespace qv
