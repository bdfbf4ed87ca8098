#include "cli/older_question.h"

#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/match_walk.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

bool IsYes(const std::string& answer) {
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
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
    err << kMsgOlderVersion << " [y/N] " << std::flush;
  } else {
    err << kMsgOlderVersion << '\n';
    for (const UpgradeUnit* u : older) {
      err << "  " << u->device << ": " << VersionText(u->deviceRec) << " -> "
          << VersionText(u->imageRec) << '\n';
    }
    err << "[y/N] " << std::flush;
  }
  std::string answer;
  return std::getline(std::cin, answer) && IsYes(answer);
}

// Names the device when the run has several, and a newer image of the folder that suits it.
std::string NoTerminalText(const UpgradeJob& job, const UpgradeUnit& u) {
  std::string text = "upgrade: ";
  if (!job.alone) text += u.device + ": ";
  const std::string image = VersionText(u.imageRec);
  text += "the image's version " + image + " is older than the device's " +
          VersionText(u.deviceRec) + "; refused with no terminal to ask on (--yes upgrades anyway)";
  if (const std::optional<ImageChoice> newer = NewerImageInFolder(*job.port, u.deviceRec, image)) {
    text += "; the folder holds a newer image for it: " + newer->file + " (" + newer->version + ")";
  }
  return text;
}

void Refuse(UpgradeUnit& u, const std::string& reason) {
  // No message the user knows: the reason stands for it.
  u.refused = UnitEnd{kExitDeviceFailed, "", reason};
  u.askedRefusal = true;
}

}  // namespace

void AskAboutOlder(UpgradeJob& job) {
  const std::vector<UpgradeUnit*> older = OlderUnits(job);
  if (older.empty() || job.inv.options.yes) return;
  if (::isatty(STDIN_FILENO) != 1) {
    for (UpgradeUnit* u : older) {
      const std::string reason = NoTerminalText(job, *u);
      WriteLines(job.inv.err, std::string(kToolName) + ": " + reason);
      Refuse(*u, reason);
    }
    return;
  }
  if (AskOnTerminal(job, older)) return;
  const std::string reason = "upgrade: the older image was refused";
  WriteLines(job.inv.err, std::string(kToolName) + ": " + reason);
  for (UpgradeUnit* u : older) Refuse(*u, reason);
}

}  // namespace qv::cli
