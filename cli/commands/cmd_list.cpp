// quorvel-cli list: search the wire and print the devices found, sorted; with --long one
// identity read per device and the image the catalogue walk would choose.
#include <memory>
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output/json.h"
#include "cli/wire/binding.h"
#include "cli/wire/device_ops.h"
#include "cli/wire/match_walk.h"
#include "image/image_catalog.h"
#include "platform/packet_driver.h"
#include "platform/terminal_text.h"
#include "protocol/protocol_state.h"
#include "sim/virtual_wire.h"
#include "workflow/device_list.h"
#include "workflow/device_store.h"
#include "workflow/messages.h"
#include "workflow/target_device.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_lock.h"

namespace qv::cli {
namespace {

int RunList(const Invocation& inv);

const Command kList{
    "list", "list [--long]", N_("search the wire; one device a line, sorted"),
    N_("Searches the wire for devices under the type field 0x0000 and, when nobody answers,\n"
       "under 0x8888 (six seconds each, counted down on standard error) and prints the\n"
       "device names found, one a line, sorted. With --long (-l) one line per device, fields\n"
       "separated by tabs: name, MAC address, model (the identity's idText), version, and\n"
       "when the folder holds images the one the catalogue walk chooses (\"None\" when none\n"
       "suits); one identity read per device. With --json: the devices with their name, MAC\n"
       "address and the type field they answered under, and with --long the other fields.\n"
       "\"Broadcast Error !\" and status 1 when a broadcast cannot be sent; a line saying so\n"
       "and status 1 when no device answered.\n"),
    RunList};

// The --long fields of one device; a device that gives no identity keeps empty ones, and
// so does one that another program holds, asked nothing, with the refusal on standard error.
DeviceLine DescribeDevice(const Invocation& inv, PacketPort& port, LanSettings& lan,
                          const std::string& name, bool walk, bool written) {
  DeviceLine d;
  d.name = name;
  d.mac = TargetDevice::DeviceNameToMac(name);
  const UpgradeLock lock = UpgradeLock::Take(d.mac);
  if (!lock.held()) {
    d.refusal = lock.refusal();
    WriteLines(inv.err, lock.refusalShown());
    return d;
  }
  MatchResult m;
  if (!TryReadDeviceIdentity(inv, port, lan, name, m.deviceRec)) return d;
  d.model = ModelText(m.deviceRec);
  d.version = VersionText(m.deviceRec);
  if (walk && WalkForDevice(inv, port, name, written, m) == kExitOk) {
    d.walked = true;
    if (m.file) d.image = *m.file;
  }
  return d;
}

// The model and the image's name are the device's and the folder's: escaped, so that
// neither can split the line or its columns.
void PrintDeviceLine(std::ostream& out, const DeviceLine& d) {
  out << d.name << '\t' << FormatMac(d.mac) << '\t' << TerminalText(d.model.value_or("-")) << '\t'
      << TerminalText(d.version.value_or("-"));
  if (d.walked) out << '\t' << TerminalText(d.image.value_or(kMsgNoImage));
  out << '\n';
}

int RunList(const Invocation& inv) {
  if (!inv.args.empty()) return UsageError(inv, kList, Tr("takes no arguments"));
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  // The catalogue is written before the search, as the device list does.
  const bool walk =
      inv.options.longList && CatalogueTextForDirectory(".") != BuildCatalogueText({});
  const bool written = walk && WriteCatalogue(".");
  std::vector<std::string> names;
  if (SearchDevices(inv, binding->Port(), binding->Lan(), names) < 0) return kExitDeviceFailed;
  // Nobody answered: a failure a script can tell from a list, not an empty success.
  if (names.empty()) {
    return ToolFailure(inv, Prefixed("list", Tr("no device answered the search")),
                       kExitDeviceFailed);
  }
  // The type field the search ended with; the identity reads leave it as it is.
  const uint16_t type = binding->Lan().typeMode.value_or(0);
  if (inv.options.longList) {
    // The mark of a device its last recorded session left half-written, as upgrade reads it.
    HistoryFile history;
    std::string error;
    std::vector<HistoryEntry> sessions;
    if (const std::string path = HistoryPathOf(inv);
        !path.empty() && ReadHistory(path, history, error)) {
      sessions = SessionsOfWire(HistorySessions(history.entries),
                                InterfaceNameFromAdapterName(binding->Port().AdapterName()),
                                VirtualWire::kAdapterName);
    }
    if (!inv.options.demo) {
      if (const StoreChoice store = ChooseDeviceStore(); store.store) {
        sessions = WithStoreSessions(store.store->Sessions(), sessions);
      }
    }
    std::vector<DeviceLine> lines;
    bool refused = false;
    for (const std::string& name : names) {
      lines.push_back(DescribeDevice(inv, binding->Port(), binding->Lan(), name, walk, written));
      refused = refused || lines.back().refusal;
      const std::optional<HistoryEntry> last = LastSessionOf(sessions, lines.back().mac);
      lines.back().halfWritten = last && last->HalfWritten();
      if (!inv.options.json) PrintDeviceLine(inv.out, lines.back());
    }
    if (inv.options.json) WriteDocument(inv, DeviceLinesJson(lines, type));
    // A device another program held is missing from the list: a failure, the others listed.
    if (refused) return kExitDeviceFailed;
  } else if (inv.options.json) {
    WriteDocument(inv, DevicesJson(names, type));
  } else {
    PrintLines(inv.out, names);
  }
  return kExitOk;
}

}  // namespace

const Command& ListCommand() { return kList; }

}  // namespace qv::cli
