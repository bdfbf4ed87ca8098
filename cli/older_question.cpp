/*
 * Decides whether a device may be given an image older than what it runs. OlderImageAdmit judges
 * one unit at a time and holds those that need the user's answer; AskAboutHeld then puts one
 * question for all held units together. A refusal is stored in the unit, where a later
 * OlderImageAdmit finds it and skips the unit.
 */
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

// Only these four spellings agree; an empty line, "YES" or " y" counts as no.
bool IsYes(const std::string& answer) {
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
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
    // No newline follows the prompt, so it is flushed to show before the read waits.
    err << "[y/N] " << std::flush;
  }
  std::string answer;
  // End of input or a read error makes getline false, which counts as no.
  return std::getline(std::cin, answer) && IsYes(answer);
}

// Names the device when the run has several, and a newer image of the folder that suits it.
std::string NoTerminalText(const UpgradeJob& job, const UpgradeUnit& u) {
  std::string text = "upgrade: ";
  if (!job.alone) text += u.device + ": ";
  const std::string image = VersionText(u.imageRec);
  text += "the image's version " + image + " is older than the device's " +
          VersionText(u.deviceRec) + "; refused with no terminal to ask on (--yes upgrades anyway)";
  // This search walks the catalogue over job.port, which must therefore be set.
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

Admit OlderImageAdmit(UpgradeJob& job, UpgradeUnit& u) {
  // Tested first, so a refusal already recorded keeps its own reason.
  if (u.refused) return Admit::kSkip;
  const bool older = NeedsOlderVersionQuestion(VersionText(u.deviceRec), VersionText(u.imageRec));
  if (!older || job.inv.options.yes) return Admit::kGo;
  // Standard input is what counts, as the answer is read from there. A held unit is not decided
  // until AskAboutHeld has run.
  if (::isatty(STDIN_FILENO) == 1) return Admit::kHold;
  const std::string reason = NoTerminalText(job, u);
  WriteLines(job.inv.err, std::string(kToolName) + ": " + reason);
  Refuse(u, reason);
  return Admit::kSkip;
}

bool AskAboutHeld(UpgradeJob& job, const std::vector<UpgradeUnit*>& held) {
  // With nothing held, standard input is not read.
  if (held.empty()) return true;
  if (AskOnTerminal(job, held)) return true;
  const std::string reason = "upgrade: the older image was refused";
  WriteLines(job.inv.err, std::string(kToolName) + ": " + reason);
  // One no refuses every held unit with the same reason; a yes leaves the units unchanged.
  for (UpgradeUnit* u : held) Refuse(*u, reason);
  return false;
}

}  // namespace qv::cli
