// quorvel-cli identity DEVICE: read a device's identity record and print its thirteen lines.
#include <memory>
#include <ostream>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/device_ops.h"
#include "cli/json.h"

namespace qv::cli {
namespace {

int RunIdentity(const Invocation& inv);

const Command kIdentity{
    "identity", "identity DEVICE", "read DEVICE's identity record and print its lines",
    "Reads the identity record of DEVICE (a name as list prints it: ZK and six hex digits,\n"
    "or twelve hex digits) and prints its thirteen lines as the image information shows\n"
    "them, the Version line without a date. The device is asked under the type field\n"
    "0x0000. A device that does not answer within about a minute: \"Access Target Error!\",\n"
    "status 1. With --json: the record's fields under their names.\n",
    RunIdentity};
const CommandRegistrar kRegisterIdentity(kIdentity);

int RunIdentity(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kIdentity, "expected one DEVICE");
  const std::string& device = inv.args[0];
  // Checked before binding, so a mistyped name ends with status 2 and no adapter is touched.
  if (!IsDeviceName(device)) {
    return UsageError(inv, kIdentity, "'" + device + "' is not a device name");
  }
  int status = kExitOk;
  // On failure the binding is null and `status` holds what to return; BindForCommand is given
  // inv.err for its messages.
  std::unique_ptr<Binding> binding = BindForCommand(inv.options, inv.err, status);
  if (!binding) return status;
  IdentityRecord rec;
  // `binding` has to live until the read is over, since the port used here is reached through it.
  if (!ReadDeviceIdentity(inv, binding->Port(), device, rec)) return kExitDeviceFailed;
  if (inv.options.json) {
    inv.out << DeviceIdentityJson(device, rec) << '\n';
  } else {
    // A device's record has no file date, so nullopt is passed and the Version line loses its
    // trailing blanks.
    PrintLines(inv.out, InfoLinesForPrinting(rec, std::nullopt));
  }
  return kExitOk;
}

}  // namespace
}  // namespace qv::cli
