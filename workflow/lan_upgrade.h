// The whole LAN at once, free of windows: every device one search finds, each paired
// with the image the catalogue walk chose (or one picked by hand), and the checked ones
// upgraded side by side on the upgrades' one road, then their versions read back.
//
// The application's LAN window shows the rows and owns the progress displays. The
// caller's thread; each call works on the sessions and rows it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "net/packet_port.h"
#include "platform/mac_address.h"
#include "protocol/upgrade_engine.h"
#include "workflow/device_list.h"
#include "workflow/lan_settings.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_record.h"
#include "workflow/upgrade_run.h"

namespace qv {

struct LanRow {
  std::string device;
  MacAddress mac{};
  SessionSettings settings;  // the type field the search ended with, the pace, the key word
  bool identityRead = false;
  IdentityRecord deviceRec;
  std::string
      currentVersion;     // four hex digits once the identity was read; the read-back's after a run
  std::string imagePath;  // the image paired with the device; empty: none
  IdentityRecord imageRec;
  std::string imageVersion;  // four hex digits, or "None" without an image
  bool older = false;        // the image is older than what the device runs (the list's rule)
  bool checked = false;      // to be upgraded
  // The last session this PC recorded for the device left it half-written: whatever it
  // claims, it is checked once an image is paired (MarkHalfWritten).
  bool halfWrittenBefore = false;
  std::string halfWrittenWhen;  // that session's start (IsoTimeText)

  // Filled by RunLanUpgrade for a checked row.
  bool ran = false;
  UpgradeRecord record;  // the row's upgrade, filled by the road
  std::string refusal;   // kLocked, or its pairing refused: who holds the device
};

// A row can be checked once the device's identity was read and an image paired with it.
bool Checkable(const LanRow& row);

// Pairs `image` (its record `rec`) with the row: the versions, the older mark by the device
// list's rule (NeedsOlderVersionQuestion: only where both versions are all digits), and the
// check set exactly when the image's version differs from the device's and is not older.
void SetRowImage(LanRow& row, const std::string& image, const IdentityRecord& rec);

// Marks each row whose device the history `sessions` (HistorySessions) last left
// half-written, and checks it when it can be checked.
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

struct LanHooks {
  HistoryWriter* history = nullptr;  // where the sessions' lines go; none: nowhere
  std::function<void(const std::string&)> historyNotWritten;
  // This PC's record of its devices (see FleetHooks::store); none: the history alone.
  const DeviceStore* store = nullptr;
  std::function<void(const std::string&)> storeNotWritten;
  std::function<void(size_t row)> onStart;     // rows[row]'s session is about to start
  std::function<void(size_t row)> onEnd;       // its outcome is set
  std::function<void(size_t row)> onReadBack;  // a done device's read-back has ended
  std::function<void()> eachPass;              // after each pass of the sessions
  std::function<void(const std::string&)> noSleepLock;
  uint32_t maxWaitMs = 1000;
};

// Upgrades every checked row on `port`, timed by `clock`, all at once, rows[i]'s progress
// on displays[i] (which must outlive the run), each device's lock taken before its first
// frame, and reads the version of each done device back with the whole identity budget,
// side by side. One device's failure never stops the others. Rows not checked are left as
// they were. Each session's lines go to hooks.history as the road writes them.
void RunLanUpgrade(PacketPort& port, Clock& clock, std::vector<LanRow>& rows,
                   const std::vector<ProgressDisplay*>& displays, const LanHooks& hooks = {});

}  // namespace qv
