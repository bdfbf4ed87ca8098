// The whole LAN at once, free of windows: every device one search finds, each paired
// with the image the catalogue walk chose (or one picked by hand), its marks decided by the
// upgrade plan (workflow/upgrade_plan.h) as the command line's are, and the checked ones
// made members of one run on the upgrades' road (workflow/upgrade_fleet.h), their versions
// read back.
//
// The application's LAN window shows the rows, owns the progress displays and runs the
// members. The caller's thread; each call works on the sessions and rows it is given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "protocol/upgrade_engine.h"
#include "workflow/device_list.h"
#include "workflow/lan_settings.h"
#include "workflow/upgrade_fleet.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_plan.h"
#include "workflow/upgrade_record.h"

namespace qv {

struct LanRow {
  SessionSettings settings;  // the type field the search ended with, the pace, the key word
  // The device's facts (name, MAC, identity and version, the paired image's path and
  // version, half-written before) and, once it ran, its upgrade as the road filled it.
  UpgradeRecord record;
  bool checked = false;  // to be upgraded
  bool ran = false;      // the record holds a session of the last run
  std::string refusal;   // kLocked, or its pairing refused: who holds the device
};

// The device's identity was read.
bool IdentityRead(const LanRow& row);
// A row can be checked once the device's identity was read and an image paired with it.
bool Checkable(const LanRow& row);

// The device's facts as the next session starts from them: the record's own before any run;
// after one, what it read back (its identity and version), and half-written when that run
// left it so (a done one clears the mark, one that never wrote keeps it).
UpgradeRecord RowFacts(const LanRow& row);

// What the device runs as far as the row knows: the version read back after a run, else
// the one it claimed.
std::string CurrentVersion(const LanRow& row);

// The plan's decision for the row as it stands (DecideUpgrade on RowFacts, nothing
// reinstalled or allowed): kLocked or kNotFound without an identity, kNotSuited without an
// image, else kWrite, kCurrent or kOlder. The window's marks and its checks come from it.
PlanStep RowPlan(const LanRow& row);

// Pairs `image` (its record `rec`) with the row, and checks it exactly when the plan writes it.
void SetRowImage(LanRow& row, const std::string& image, const IdentityRecord& rec);

// Marks each row whose device the history `sessions` (HistorySessions) last left
// half-written, and checks it when the plan then writes it.
void MarkHalfWritten(std::vector<LanRow>& rows, const std::vector<HistoryEntry>& sessions);

// Searches the wire as the device list does (type 0x0000, then 0x8888; the type found
// becomes `lan`'s) and makes a row per device found, each with its identity read and the
// catalogue of `dir` walked ("" the working directory; `catalogueWritten` false: no image is
// trusted). -1 when a broadcast failed (`rows` is then untouched), else the count.
int FindLan(TargetDevice& target, LanSettings& lan, std::vector<LanRow>& rows,
            const std::string& dir = "", bool catalogueWritten = true);

// The image at `path` picked by hand for `row`: kImageUnreadable when it holds no header,
// kMismatch when it does not suit the device (kAccessTargetError when its identity is
// unknown); the row is unchanged then. kMatch with the image set by SetRowImage.
PairingResult ChooseRowImage(LanRow& row, const std::string& path);

// The members of a run of every checked row, rows[i]'s progress on displays[i] (which must
// outlive the run), each with its version read back; `going` gets each member's row. Each
// such row's record starts again from RowFacts and is the member's, so the road fills it
// (the rows must not move meanwhile); rows not checked are left as they were.
std::vector<FleetMember> LanMembers(std::vector<LanRow>& rows,
                                    const std::vector<ProgressDisplay*>& displays,
                                    std::vector<size_t>& going);

// `hooks` with the rows' part of a run of `members` (made by LanMembers with `going`): as
// member k starts its row is marked as run, as it ends a locked row says who holds the
// device; hooks' own onStart, onEnd and onReadBack are then called with the row's index.
// Every argument must outlive the run.
FleetHooks LanRowHooks(std::vector<LanRow>& rows, const std::vector<size_t>& going,
                       const std::vector<FleetMember>& members, FleetHooks hooks);

}  // namespace qv
