// quorvel-cli match DEVICE: the image the device list would pair with DEVICE.
#include <ostream>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/device_ops.h"
#include "cli/json.h"
#include "cli/match_walk.h"
#include "workflow/device_list.h"

namespace qv::cli {
namespace {

// Declared ahead of its body because kMatch stores its address, while the body in turn names
// kMatch in its usage errors.
int RunMatch(const Invocation& inv);

const Command kMatch{
    "match", "match DEVICE", "the catalogue walk: the image file chosen for DEVICE, or None",
    "Does what the device list does when DEVICE is selected: rewrites \"Bin.id\" from the\n"
    "\"*.bin\" files of the working directory, searches the wire, reads DEVICE's identity and\n"
    "walks the catalogue to the first image that suits it. Prints three lines: the file\n"
    "name, the device's version and the image's version; or the device's version and\n"
    "\"None\" (status 1) when no image suits. With --json: device, deviceVersion, file\n"
    "(null for none) and imageVersion.\n",
    RunMatch};
// Constructing this object appends a copy of kMatch to the table in command.cpp during static
// initialisation. It has to stay below kMatch, which it reads.
const CommandRegistrar kRegisterMatch(kMatch);

int RunMatch(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kMatch, "expected one DEVICE");
  const std::string& device = inv.args[0];
  // Checked before binding, so a mistyped name is answered without opening an adapter.
  if (!IsDeviceName(device))
    return UsageError(inv, kMatch, "'" + device + "' is not a device name");
  int status = kExitOk;
  // When no binding comes back, status holds the exit code to return.
  std::unique_ptr<Binding> binding = BindForCommand(inv.options, inv.err, status);
  if (!binding) return status;
  MatchResult m;
  if (int rc = MatchDevice(inv, binding->Port(), device, m); rc != kExitOk) return rc;
  const std::string current = VersionText(m.deviceRec);
  // m.imageRec is read only when a file was chosen; otherwise the word None takes the version's
  // place, in the JSON as well.
  const std::string upgrade = m.file ? VersionText(m.imageRec) : "None";
  if (inv.options.json) {
    inv.out << MatchJson(device, current, m.file, upgrade) << '\n';
  } else {
    if (m.file) inv.out << *m.file << '\n';
    inv.out << current << '\n' << upgrade << '\n';
  }
  // Finding no image still prints the device's version, but ends with a failing status so that
  // scripts can tell the two results apart.
  return m.file ? kExitOk : kExitDeviceFailed;
}

}  // namespace
}  // namespace qv::cli
