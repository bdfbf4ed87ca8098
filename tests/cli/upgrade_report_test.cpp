// The summary of an upgrade over several devices: an arrow to the new version only for a
// device done; any other shows the version it runs and why it ended, on one line.
#include "cli/upgrade/upgrade_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/upgrade/stop_text.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

// The version is stored major byte first, so WithVersion(1, 5) shows as 0105 and WithVersion(2, 1)
// as 0201 in the expected lines.
IdentityRecord WithVersion(uint8_t major, uint8_t minor) {
  IdentityRecord rec;
  rec.Bytes(kVersion)[0] = major;
  rec.Bytes(kVersion)[1] = minor;
  return rec;
}

// Without `identified`, identityBefore stays as constructed and the file name is empty, which is
// the unit whose version the summary prints as "-".
UpgradeUnit Unit(const std::string& device, bool identified) {
  UpgradeUnit u;
  u.record.device = device;
  if (identified) u.record.identityBefore = WithVersion(1, 5);
  u.imageRec = WithVersion(2, 1);
  u.file = identified ? "r100-0201.bin" : "";
  return u;
}

TEST(FleetSummaryTest, AnArrowOnlyForADeviceDone) {
  std::vector<UpgradeUnit> units;
  units.push_back(Unit("ZK000001", true));
  units.back().record.outcome = UpgradeOutcome::kDone;
  units.back().record.versionAfter = "0201";
  units.back().readBack = ReadBack{0, true, "", {}};
  units.push_back(Unit("ZK000002", true));
  units.back().record.outcome = UpgradeOutcome::kFailed;
  // The block is counted from 0 here, so 3 of 32 must come out as "block 4 of 32".
  units.back().record.stop = {StopCause::kRefused, TransferPhase::kWriting, 3, 32, 5, true, {}};
  units.back().end = {kExitDeviceFailed, Tr(kMsgUpgradeFailed), Verbatim("why")};
  units.push_back(Unit("ZK000003", true));
  // Overrides the 0105 from Unit with the image's own 0201, so the unit agrees with its `current`
  // mark; its refusal carries kExitOk.
  units.back().record.identityBefore = WithVersion(2, 1);
  units.back().current = true;
  units.back().refused = UnitEnd{kExitOk, Verbatim("ZK000003 already runs 0201"), {}};
  units.push_back(Unit("ZK0000F1", false));
  units.back().refused =
      UnitEnd{kExitDeviceFailed, Tr(kMsgAccessTargetError), Verbatim("no answer")};

  std::ostringstream out, err;
  const GlobalOptions options;
  const std::vector<std::string> args;
  RunRecord record;
  ManualClock clock;
  const Invocation inv{options, args, out, err, record, clock};
  UpgradeJob job(inv);
  job.units = units;
  // One device is done and another ends with kExitOk, yet the two that ended with
  // kExitDeviceFailed decide the code of the whole run.
  EXPECT_EQ(ReportUpgrade(job), kExitDeviceFailed);
  // The details "why" and "no answer" must not show up here: the failed line is worded from its
  // stop, the last from the refusal's headline.
  EXPECT_EQ(out.str(),
            "ZK000001  0105 -> 0201  done\n"
            "ZK000002  0105  failed while writing block 4 of 32: the device refused it with "
            "status 5; half-written, must be upgraded again\n"
            "ZK000003  0201  already runs the image's version\n"
            "ZK0000F1  -  Access Target Error!\n");
}

}  // namespace
}  // namespace qv::cli
