#include "cli/upgrade/older_question.h"

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/upgrade/upgrade_pairing.h"
#include "cli/wire/match_walk.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/terminal.h"
#include "workflow/device_list.h"

namespace qv::cli {
namespace {

constexpr int kStdin = 0;

// "y" and "yes" in any language, and the words of the user's language for them.
bool IsYes(const std::string& answer) {
  if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes") return true;
  // TRANSLATORS: the short answer yes to the question ending in [y/N], as the user types it.
  const std::string shortYes = _("y");
  // TRANSLATORS: the answer yes in full to the question ending in [y/N].
  const std::string longYes = _("yes");
  return EqualsIgnoreAsciiCase(answer, shortYes) || EqualsIgnoreAsciiCase(answer, longYes);
}

// The question names each device when the run has several.
bool AskOnTerminal(const UpgradeJob& job, const std::vector<UpgradeUnit*>& older) {
  std::vector<OlderVersions> versions;
  for (const UpgradeUnit* u : older) {
    versions.push_back(
        {u->record.device, VersionText(DeviceIdentity(*u)), VersionText(u->imageRec)});
  }
  job.inv.err << OlderQuestionText(versions, job.alone) << std::flush;
  std::string answer;
  return ReadAnswerLine(answer) && IsYes(answer);
}

// Names the device when the run has several, and a newer image of the folder that suits it.
Text NoTerminalText(const UpgradeJob& job, const UpgradeUnit& u) {
  const std::string image = VersionText(u.imageRec);
  Text text =
      Tr("the image's version %s is older than the device's %s; refused with no terminal to ask on "
         "(%s upgrades anyway)",
         {image, VersionText(DeviceIdentity(u)), "--yes"});
  if (const std::optional<ImageChoice> newer =
          NewerImageInFolder(*job.port, job.inv.clock, job.inv.keyword, DeviceIdentity(u), image)) {
    const Text more =
        Tr("the folder holds a newer image for it: %s (%s)", {newer->file, newer->version});
    text = {text.c + "; " + more.c, text.shown + "; " + more.shown};
  }
  if (!job.alone) text = Prefixed(u.record.device, text);
  return Prefixed("upgrade", text);
}

void Refuse(UpgradeUnit& u, const Text& reason) {
  // No message the user knows: the reason stands for it.
  u.refused = UnitEnd{kExitDeviceFailed, {}, reason};
  u.askedRefusal = true;
}

}  // namespace

std::string OlderQuestionText(const std::vector<OlderVersions>& older, bool alone) {
  // The window asks in the design's words; a terminal in the user's language, naming both.
  if (alone && older.size() == 1) {
    return FillIn(_("The image's version %s is older than the version %s the device runs. "
                    "Upgrade anyway? [y/N] "),
                  {older[0].image, older[0].runs});
  }
  std::string text = _("These devices' images are older than the versions they run:");
  text += '\n';
  for (const OlderVersions& o : older) {
    text += "  " + FillIn(_("%s: runs %s, image %s"), {o.device, o.runs, o.image}) + '\n';
  }
  return text + _("Upgrade them anyway? [y/N] ");
}

Admit OlderImageAdmit(UpgradeJob& job, UpgradeUnit& u) {
  if (u.refused) return Admit::kSkip;
  if (PlanOf(job, u) != PlanStep::kOlder) return Admit::kGo;
  if (IsTerminal(kStdin)) return Admit::kPark;
  const Text reason = NoTerminalText(job, u);
  WriteLines(job.inv.err, ToolLine(reason).shown);
  Refuse(u, reason);
  return Admit::kSkip;
}

bool AskAboutParked(UpgradeJob& job, const std::vector<UpgradeUnit*>& parked) {
  if (parked.empty()) return true;
  if (AskOnTerminal(job, parked)) return true;
  const Text reason = Prefixed("upgrade", Tr("the older image was refused"));
  WriteLines(job.inv.err, ToolLine(reason).shown);
  for (UpgradeUnit* u : parked) Refuse(*u, reason);
  return false;
}

}  // namespace qv::cli
