/*
 * Finds the adapters of the host, turns a word from the user into one of them and prints them as a
 * table. ListHostAdapters fills the list, while the system's own adapter records add an alias and
 * an index; ChosenAdapter and PrintAdapterList join the two by interface name. Names in the list
 * carry the device prefix, which is taken off for comparing and showing and put back on what
 * ChosenAdapter returns from a system key.
 */
#include "cli/wire/adapter_list.h"

#include <charconv>
#include <ostream>

#include "cli/cli_common.h"
#include "net/packet_port.h"
#include "platform/ascii.h"
#include "platform/os_version.h"
#include "platform/packet_driver.h"
#include "platform/system_adapters.h"
#include "platform/terminal_text.h"
#include "sim/demo_setup.h"
#include "sim/virtual_wire.h"

namespace qv::cli {

int ListHostAdapters(AdapterList& list, Clock& clock) {
  // The walks end in the binding step; with the driver that opens nothing that step fails
  // harmlessly and the list stays filled.
  PacketDriver::Install(nullptr);
  COsVersion os;
  // Stands as the result when the system is of neither family and no walk runs.
  int code = kBindNoAdapter;
  {
    PacketPort port(clock);
    if (os.IsWin9x()) {
      code = EnumAdapters9x(port, list, nullptr);
    } else if (os.IsWinNT()) {
      code = EnumAdaptersNT(port, list, nullptr);
    }
  }
  // The list decides, not the walk's code, as the binding step fails even after a good walk. An
  // empty list never returns kBindOk, which would read as success.
  if (list.m_count > 0) return 0;
  return code == kBindOk ? kBindNoAdapter : code;
}

AdapterList DemoAdapterList() {
  AdapterList list;
  list.Add(std::string(kDevicePrefix) + VirtualWire::kAdapterName, kDemoAdapterDescription);
  return list;
}

const SystemAdapter* OtherNames(const std::string& name,
                                const std::vector<SystemAdapter>& adapters) {
  const SystemAdapter* a = SystemAdapterByKey(name, adapters);
  return a != nullptr && a->alias != a->key ? a : nullptr;
}

std::optional<std::string> ChosenAdapter(const std::string& word, const AdapterList& list,
                                         const std::vector<SystemAdapter>& adapters) {
  if (word.empty()) return std::nullopt;
  // Tried without the system's index, so that a number means the list's index first; the second
  // FindSystemAdapter below comes after that. The result need not be in `list`.
  if (const std::optional<std::string> key = FindSystemAdapter(word, adapters, false)) {
    return std::string(kDevicePrefix) + *key;
  }
  const std::string key = AdapterKeyOf(word);
  for (int i = 0; i < list.m_count; ++i) {
    const std::string& name = list.m_deviceNames[static_cast<size_t>(i)];
    if (EqualsIgnoreAsciiCase(InterfaceNameFromAdapterName(name), key)) return name;
  }
  unsigned index = 0;
  const char* end = word.data() + word.size();
  const auto [at, ec] = std::from_chars(word.data(), end, index);
  // The whole word must be a number in range: with three adapters "2" picks the last, while "2x",
  // "-1" and "3" fall through to the later tries.
  if (ec == std::errc() && at == end && index < static_cast<unsigned>(list.m_count)) {
    return list.m_deviceNames[index];
  }
  if (const std::optional<std::string> key = FindSystemAdapter(word, adapters)) {
    return std::string(kDevicePrefix) + *key;
  }
  for (int i = 0; i < list.m_count; ++i) {
    // An exact match, case included; of two adapters with the same description the first is taken.
    if (list.m_descriptions[static_cast<size_t>(i)] == word) {
      return list.m_deviceNames[static_cast<size_t>(i)];
    }
  }
  return std::nullopt;
}

std::string AdapterShownName(const std::string& adapterName,
                             const std::vector<SystemAdapter>& adapters) {
  const std::string name = InterfaceNameFromAdapterName(adapterName);
  const SystemAdapter* a = OtherNames(name, adapters);
  // An empty alias counts as none, so a message still has a name to show.
  return a != nullptr && !a->alias.empty() ? a->alias : name;
}

// The names and descriptions are the system's and its drivers': escaped, one column each.
void PrintAdapterList(const AdapterList& list, std::ostream& out) {
  const std::vector<SystemAdapter> adapters = SystemAdapters();
  bool others = false;
  for (int i = 0; i < list.m_count; ++i) {
    // A pass ahead of the printing, because the header needs its two extra columns as soon as one
    // adapter has other names.
    others = others ||
             OtherNames(InterfaceNameFromAdapterName(list.m_deviceNames[static_cast<size_t>(i)]),
                        adapters) != nullptr;
  }
  // What each column is; every one of them is a name -i takes.
  out << _("index") << '\t' << _("description") << '\t' << _("name");
  if (others) out << '\t' << _("alias") << '\t' << _("system index");
  out << '\n';
  for (int i = 0; i < list.m_count; ++i) {
    const std::string name =
        InterfaceNameFromAdapterName(list.m_deviceNames[static_cast<size_t>(i)]);
    out << i << '\t' << TerminalText(list.m_descriptions[static_cast<size_t>(i)]) << '\t'
        << TerminalText(name);
    // A row without other names ends after three columns, even under a header of five.
    if (const SystemAdapter* a = OtherNames(name, adapters)) {
      out << '\t' << TerminalText(a->alias) << '\t' << a->index;
    }
    out << '\n';
  }
}

}  // namespace qv::cli
