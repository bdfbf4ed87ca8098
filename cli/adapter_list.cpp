#include "cli/adapter_list.h"

#include <ostream>

#include "net/packet_port.h"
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
  int code = kBindNoAdapter;
  {
    PacketPort port(clock);
    if (os.IsWin9x()) {
      code = EnumAdapters9x(port, list, nullptr);
    } else if (os.IsWinNT()) {
      code = EnumAdaptersNT(port, list, nullptr);
    }
  }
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

// The names and descriptions are the system's and its drivers': escaped, one column each.
void PrintAdapterList(const AdapterList& list, std::ostream& out) {
  const std::vector<SystemAdapter> adapters = SystemAdapters();
  for (int i = 0; i < list.m_count; ++i) {
    const std::string name =
        InterfaceNameFromAdapterName(list.m_deviceNames[static_cast<size_t>(i)]);
    out << i << '\t' << TerminalText(list.m_descriptions[static_cast<size_t>(i)]) << '\t'
        << TerminalText(name);
    if (const SystemAdapter* a = OtherNames(name, adapters)) {
      out << '\t' << TerminalText(a->alias) << '\t' << a->index;
    }
    out << '\n';
  }
}

}  // namespace qv::cli
