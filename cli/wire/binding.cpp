#include "cli/wire/binding.h"

#include <ostream>

#include "cli/cli_common.h"
#include "cli/demo.h"
#include "cli/upgrade/verbose_notices.h"
#include "cli/wire/adapter_list.h"
#include "net/adapter_enum.h"
#include "net/packet_port.h"
#include "platform/packet_driver.h"
#include "platform/packet_driver_pcap.h"
#include "platform/system_adapters.h"
#include "sim/virtual_wire.h"

namespace qv::cli {
namespace {

// The binding step for one named adapter: 0 bound, 2 the open failed, 4 the request event,
// 5 the reception.
int BindNamed(PacketPort& port, const std::string& adapterName) {
  if (port.OpenAdapter(adapterName) == -1) return 2;
  if (port.CreateRequestEvent() != kRequestEventOk) return 4;
  if (port.StartReception() != kReceptionOk) return 5;
  return 0;
}

void ReportBindFailure(const Invocation& inv, PacketPort& port, int code,
                       const std::string& adapterName) {
  const std::string driverText = port.LastError();
  const std::string iface = InterfaceNameFromAdapterName(adapterName);
  // As the user named it, with the system's key after where that is another name.
  const std::string shown =
      port.ShownName() == iface ? iface : port.ShownName() + " (" + iface + ")";
  // The explanation of code 2 speaks of another platform's drivers; a refused open on
  // Linux has one cause and one cure, so say that instead.
  switch (BindFailureReason(code, driverText)) {
    case BindReason::kNotInGroup:
      ToolFailure(inv, GroupMessage(), kExitNoAdapter);
      return;
    case BindReason::kPermission:
      ToolFailure(inv, PermissionMessage(shown, GrantedProgramPath(kToolName)), kExitNoAdapter);
      return;
    default:
      break;
  }
  // The design's advice on drivers speaks of another system; a name that this PC does not
  // have, or an open the driver refused, is said in one line. Where no adapter can be listed
  // at all (none, or no packet library), the design's message and the driver's reason stand,
  // but for a name the system does not know at all: that is one line too.
  AdapterList adapters;
  const bool listed = code == 2 && ListHostAdapters(adapters, inv.clock) == 0;
  if (code == 2 && !listed && SystemAdapterByKey(iface, SystemAdapters()) == nullptr &&
      BindFailureReason(code, driverText) == BindReason::kDriver) {
    ToolFailure(
        inv,
        Tr("no interface %s on this PC; `quorvel-cli adapters` lists them", {port.ShownName()}),
        kExitNoAdapter);
    return;
  }
  if (listed) {
    bool present = false;
    for (int i = 0; i < adapters.m_count; ++i) {
      present = present || InterfaceNameFromAdapterName(adapters.m_deviceNames[i]) == iface;
    }
    if (!present) {
      ToolFailure(
          inv,
          Tr("no interface %s on this PC; `quorvel-cli adapters` lists them", {port.ShownName()}),
          kExitNoAdapter);
    } else {
      ToolFailure(inv,
                  Tr("cannot open the adapter %s: %s",
                     {shown, Text{driverText, DriverTextShown(driverText)}}),
                  kExitNoAdapter);
    }
    return;
  }
  // The driver's text may name the interface itself: then it is not said twice.
  const std::string prefix = driverText.rfind(iface + ":", 0) == 0 ? "" : shown + ": ";
  Failure(inv, kExitNoAdapter, StartupText(code),
          driverText.empty() ? Text{}
                             : Text{prefix + driverText, prefix + DriverTextShown(driverText)});
}

}  // namespace

Binding::Binding(std::unique_ptr<PacketDriver> driver, std::unique_ptr<DemoWire> demo,
                 std::unique_ptr<PacketPort> port, const LanSettings& lan)
    : driver_(std::move(driver)), demo_(std::move(demo)), port_(std::move(port)), lan_(lan) {}

Binding::~Binding() {
  port_.reset();  // closes the adapter and the request event while its driver lives
}

Text PermissionMessage(const std::string& adapter, const std::string& binaryPath) {
  return Tr(
      "no permission to open the adapter %s; grant it with: %s (or join the group quorvel "
      "where the package is installed)",
      {adapter, GrantCommand(binaryPath)});
}

Text GroupMessage() {
  return Tr("raw frames need the group quorvel: %s, then log in again",
            {"sudo adduser USER quorvel"});
}

std::unique_ptr<Binding> BindForCommand(const Invocation& inv, int& status) {
  const GlobalOptions& options = inv.options;
  status = kExitNoAdapter;
  std::unique_ptr<PacketDriver> driver;
  std::unique_ptr<DemoWire> demo;
  std::string adapterName;
  std::string shownName;  // in messages: as the user named it
  if (options.demo) {
    demo = std::make_unique<DemoWire>(inv.clock);
    adapterName = std::string(kDevicePrefix) + VirtualWire::kAdapterName;
  } else {
    // The one thread pumps the capture itself: no reader thread woken for every frame.
    driver = MakePcapPacketDriver({.readerThread = false});
    if (!options.interface.empty()) {
      // Any word `adapters` shows for it; a name nobody knows is tried as it is given.
      AdapterList listed;
      ListHostAdapters(listed, inv.clock);
      adapterName = ChosenAdapter(options.interface, listed, SystemAdapters())
                        .value_or(kDevicePrefix + AdapterKeyOf(options.interface));
      shownName = options.interface;
    } else {
      AdapterList adapters;
      if (const int code = ListHostAdapters(adapters, inv.clock); code != 0) {
        Failure(inv, kExitNoAdapter, StartupText(code), Tr("no adapter found"));
        return nullptr;
      }
      if (adapters.m_count > 1) {
        const unsigned long n = static_cast<unsigned long>(adapters.m_count);
        status = ToolFailure(
            inv, TrN("%s adapter found; choose one with -i NAME:",
                     "%s adapters found; choose one with -i NAME:", n, {std::to_string(n)}));
        PrintAdapterList(adapters, inv.err);
        return nullptr;
      }
      adapterName = adapters.m_deviceNames[0];
    }
  }
  if (shownName.empty()) shownName = AdapterShownName(adapterName, SystemAdapters());
  auto port = std::make_unique<PacketPort>(
      inv.clock, demo ? static_cast<PacketDriver*>(&demo->wire()) : driver.get());
  port->SetShownName(shownName);
  int code = BindNamed(*port, adapterName);
  if (code != 0) {
    ReportBindFailure(inv, *port, code, adapterName);
    return nullptr;
  }
  LanSettings lan;
  lan.paceMs = options.pace_ms.value_or(kDefaultSendPauseMs);
  if (options.verbose) PrintAdapterNotice(inv.err, port->ShownName());
  status = kExitOk;
  return std::make_unique<Binding>(std::move(driver), std::move(demo), std::move(port), lan);
}

}  // namespace qv::cli
