#include "cli/older_question.h"

#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "platform/ascii.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

// "y" and "yes" in any language, and the words of the user's language for them.
bool IsYes(const std::string& answer) {
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes") return true;
  // TRANSLATORS: the short answer yes to the question ending in [y/N], as the user types it.
  const std::string shortYes = _("y");
  // TRANSLATORS: the answer yes in full to the question ending in [y/N].
  const std::string longYes = _("yes");
  return EqualsIgnoreAsciiCase(answer, shortYes) || EqualsIgnoreAsciiCase(answer, longYes);
}

std::vector<UpgradeUnit*> OlderUnits(UpgradeJob& job) {
  std::vector<UpgradeUnit*> older;
  for (UpgradeUnit& u : job.units) {
    if (!u.refused && NeedsOlderVersionQuestion(VersionText(u.deviceRec), VersionText(u.imageRec)))
      older.push_back(&u);
  }
  return older;
}

// The question names each device when the run has several.
bool AskOnTerminal(const UpgradeJob& job, const std::vector<UpgradeUnit*>& older) {
  std::ostream& err = job.inv.err;
  if (job.alone) {
    err << _(kMsgOlderVersion) << ' ' << _("[y/N]") << ' ' << std::flush;
  } else {
    err << _(kMsgOlderVersion) << '\n';
    for (const UpgradeUnit* u : older) {
      err << "  " << u->device << ": " << VersionText(u->deviceRec) << " -> "
          << VersionText(u->imageRec) << '\n';
    }
    err << _("[y/N]") << ' ' << std::flush;
  }
  std::string answer;
  return std::getline(std::cin, answer) && IsYes(answer);
}

// Names the device when the run has several.
Text NoTerminalText(const UpgradeJob& job, const UpgradeUnit& u) {
  Text text =
      Tr("the image's version %s is older than the device's %s; refused with no terminal to ask on "
         "(%s upgrades anyway)",
         {VersionText(u.imageRec), VersionText(u.deviceRec), "--yes"});
  if (!job.alone) text = Prefixed(u.device, text);
  return Prefixed("upgrade", text);
}

void Refuse(UpgradeUnit& u, const Text& reason) {
  // No message the user knows: the reason stands for it.
  u.refused = UnitEnd{kExitDeviceFailed, {}, reason};
  u.askedRefusal = true;
}

}  // namespace

void AskAboutOlder(UpgradeJob& job) {
  const std::vector<UpgradeUnit*> older = OlderUnits(job);
  if (older.empty() || job.inv.options.yes) return;
  if (::isatty(STDIN_FILENO) != 1) {
    for (UpgradeUnit* u : older) {
      const Text reason = NoTerminalText(job, *u);
      WriteLines(job.inv.err, ToolLine(reason).shown);
      Refuse(*u, reason);
    }
    return;
  }
  if (AskOnTerminal(job, older)) return;
  const Text reason = Prefixed("upgrade", Tr("the older image was refused"));
  WriteLines(job.inv.err, ToolLine(reason).shown);
  for (UpgradeUnit* u : older) Refuse(*u, reason);
}

}  // namespace qv::cli
