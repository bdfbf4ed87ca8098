// quorvel-cli match DEVICE: the image the device list would pair with DEVICE.
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output/json.h"
#include "cli/wire/binding.h"
#include "cli/wire/device_ops.h"
#include "cli/wire/match_walk.h"
#include "platform/terminal_text.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

// Declared first because kMatch stores its address and the body names kMatch in its usage errors.
int RunMatch(const Invocation& inv);

const Command kMatch{
    "match", "match DEVICE", N_("the image the walk chooses for DEVICE, or None"),
    N_("Rewrites the catalogue \"Bin.id\" (the list of the \"*.bin\" files of the working\n"
       "directory), searches the wire, reads DEVICE's identity and walks the catalogue for the\n"
       "newest image that suits it (equal versions: the first listed; -v names the others on\n"
       "standard error). Prints three lines: the file name, the device's version and\n"
       "the image's version; or the device's version and \"None\" (status 1) when no image\n"
       "suits. With --json: device, deviceVersion, file (null for none) and imageVersion.\n"),
    RunMatch};

int RunMatch(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kMatch, Tr("expected one DEVICE"));
  // From here on the name in list's own form is used, whichever spelling was typed; the original
  // word appears only in the error below.
  const std::optional<std::string> device = ParseDevice(inv.args[0]);
  if (!device) {
    return UsageError(inv, kMatch, Tr("'%s' is not a device name or MAC address", {inv.args[0]}));
  }
  // Refused at once, before the adapter is bound, while another program writes the device.
  UpgradeLock lock;
  if (!LockToRead(inv, *device, lock)) return kExitDeviceFailed;
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  MatchResult m;
  // Any status other than kExitOk is returned as it is. An image that was not found does not count
  // as such a status: it shows as an empty m.file.
  if (int rc = MatchDevice(inv, binding->Port(), binding->Lan(), *device, m); rc != kExitOk)
    return rc;
  // Called before the result is printed, and in both output forms.
  TellChoice(inv, *device, m);
  const std::string current = VersionText(m.deviceRec);
  // m.imageRec is read only when a file was chosen.
  const std::string upgrade = m.file ? VersionText(m.imageRec) : kMsgNoImage;
  if (inv.options.json) {
    WriteDocument(inv, MatchJson(*device, current, m.file, upgrade));
  } else {
    // With an image the output is three lines: file, device version, image version. Without one
    // the file line is dropped, leaving the device version and the no-image text.
    if (m.file) inv.out << TerminalText(*m.file) << '\n';
    inv.out << TerminalText(current) << '\n' << TerminalText(upgrade) << '\n';
  }
  // The result has been printed in full by now; the failing status lets a script notice that no
  // image suits.
  return m.file ? kExitOk : kExitDeviceFailed;
}

}  // namespace

const Command& MatchCommand() { return kMatch; }

}  // namespace qv::cli
