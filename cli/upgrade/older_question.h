// The older-version question of `quorvel-cli upgrade`: one question on the terminal for
// every device whose image is older than what it runs, answered y or N. Main thread.
#pragma once

#include <string>
#include <vector>

#include "cli/upgrade/upgrade_job.h"
#include "workflow/upgrade_fleet.h"

namespace qv::cli {

// What the rule makes of `u` once paired: kGo when its image is not older
// (NeedsOlderVersionQuestion) or --yes was given; kPark when it is and a terminal can be
// asked (AskAboutParked, once every device is paired); kSkip when it was refused before, or
// now, with no terminal to ask on (a line on inv.err says why and names a newer image of
// the folder, if any).
Admit OlderImageAdmit(UpgradeJob& job, UpgradeUnit& u);

// One device's two versions, as the question names them.
struct OlderVersions {
  std::string device, runs, image;
};
// The question on the terminal, in the user's language, ending in "[y/N] ": both versions of
// the one device (`alone`), or a line for each device.
std::string OlderQuestionText(const std::vector<OlderVersions>& older, bool alone);

// The one question for every parked device; on a no they are all refused, with a line on
// inv.err. True on a yes (or when none is parked).
bool AskAboutParked(UpgradeJob& job, const std::vector<UpgradeUnit*>& parked);

}  // namespace qv::cli
