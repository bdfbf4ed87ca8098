// quorvel-cli identity DEVICE: read a device's identity record and print its thirteen lines.
#include <memory>
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output/json.h"
#include "cli/wire/binding.h"
#include "cli/wire/device_ops.h"

namespace qv::cli {
namespace {

// Declared first because kIdentity stores its address and the body names kIdentity in its usage
// errors.
int RunIdentity(const Invocation& inv);

const Command kIdentity{
    "identity", "identity DEVICE", N_("read DEVICE's identity record and print its lines"),
    N_("Reads the identity record of DEVICE and prints its thirteen lines as info prints an\n"
       "image's, the Version line without a date. DEVICE is a name as list prints it (ZK and\n"
       "six hex digits, or twelve hex digits) or a MAC address (0a:4d:71:00:00:01 or\n"
       "0A-4D-71-00-00-01). A device that does not answer within about a minute: \"Access\n"
       "Target Error!\", status 1. With --json: the record's fields under their names.\n"),
    RunIdentity};

int RunIdentity(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kIdentity, Tr("expected one DEVICE"));
  // Both spellings, name and MAC address, become the one name list would print, so everything
  // below uses *device and not the word typed.
  const std::optional<std::string> device = ParseDevice(inv.args[0]);
  if (!device) {
    return UsageError(inv, kIdentity,
                      Tr("'%s' is not a device name or MAC address", {inv.args[0]}));
  }
  // Refused at once, before the adapter is bound, while another program writes the device.
  UpgradeLock lock;
  if (!LockToRead(inv, *device, lock)) return kExitDeviceFailed;
  int status = kExitOk;
  // On failure the pointer is null and status holds the code to return.
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  IdentityRecord rec;
  // The failure has already been reported inside ReadDeviceIdentity, so only the status is left to
  // return.
  if (!ReadDeviceIdentity(inv, binding->Port(), binding->Lan(), *device, rec))
    return kExitDeviceFailed;
  if (inv.options.json) {
    WriteDocument(inv, DeviceIdentityJson(*device, rec));
  } else {
    // A device's record has no file behind it, so nullopt is passed where the info command passes
    // the file's date.
    PrintLines(inv.out, InfoLinesForPrinting(rec, std::nullopt));
  }
  return kExitOk;
}

}  // namespace

const Command& IdentityCommand() { return kIdentity; }

}  // namespace qv::cli
