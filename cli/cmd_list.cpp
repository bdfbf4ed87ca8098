// quorvel-cli list: search the wire and print the device names found, sorted.
#include <memory>
#include <ostream>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/device_ops.h"
#include "cli/json.h"
#include "protocol/protocol_state.h"

namespace qv::cli {
namespace {

int RunList(const Invocation& inv);

const Command kList{
    "list", "list", "search the wire; one device name a line, sorted",
    "Searches the wire for devices under the type field 0x0000 and, when nobody answers,\n"
    "under 0x8888 (six to twelve seconds, counted down on standard error) and prints the\n"
    "device names found, one a line, sorted. With --json: the devices with their name, MAC\n"
    "address and the type field they answered under. \"Broadcast Error !\" and status 1 when\n"
    "a broadcast cannot be sent.\n",
    RunList};
const CommandRegistrar kRegisterList(kList);

int RunList(const Invocation& inv) {
  if (!inv.args.empty()) return UsageError(inv, kList, "takes no arguments");
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv.options, inv.err, status);
  if (!binding) return status;
  std::vector<std::string> names;
  // Only a negative result is a failure. A search that nobody answers goes on with an empty
  // `names`.
  if (SearchDevices(inv, binding->Port(), names) < 0) return kExitDeviceFailed;
  if (inv.options.json) {
    // The type field is asked of the port after the search, because the search may have moved from
    // 0x0000 to 0x8888. It is one value for the whole list.
    inv.out << DevicesJson(names, binding->Port().SearchTypeMode()) << '\n';
  } else {
    PrintLines(inv.out, names);
  }
  // Said on inv.err in both modes, so inv.out holds only names or the document; the status is
  // still 0.
  if (names.empty()) inv.err << kToolName << " list: no device answered\n";
  return kExitOk;
}

}  // namespace
}  // namespace qv::cli
