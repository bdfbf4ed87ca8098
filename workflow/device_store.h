// This PC's record of its devices, which every user's run reads: each device's last session
// (its MAC, session id, outcome, half-written or not) as one history line in a small file
// of its own (the MAC's 12 hex digits, ".json") in the store's folder
// (platform/store_folder.h), replaced whole by rename, never written through a link; 0660
// in the group's setgid folder, so that members replace each other's. The user's history
// stays the user's log. A session is on record here from before its start frame: a store
// that cannot take that line keeps the session from starting. No window; the caller's
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "workflow/upgrade_history.h"

namespace qv {

class DeviceStore {
 public:
  // The store in the folder `dir`, which must have been opened (OpenStoreFolder). With
  // `refusal` it takes no line and Record says that; `readable` false: it is not read
  // either (a folder not to trust).
  explicit DeviceStore(std::string dir, std::string refusal = "", bool readable = true)
      : dir_(std::move(dir)), refusal_(std::move(refusal)), readable_(readable) {}

  const std::string& Dir() const { return dir_; }
  // The file that holds the last session of `mac`.
  std::string FileOf(const MacAddress& mac) const;

  // Replaces the record of `entry`'s device with `entry`. False with `why` set when it
  // could not be written; the former record is then left as it was.
  bool Record(const HistoryEntry& entry, std::string& why) const;
  // Record for each of `entries` (of different devices), on the disk together: the i-th
  // reason is none when entry i was taken, else why it was not (its former record left).
  std::vector<std::optional<std::string>> RecordAll(const std::vector<HistoryEntry>& entries) const;
  // True when a line can be recorded now: the folder takes a file larger than a line (a
  // full disk shows here), and the store refuses none. `why` says why not.
  bool CanRecord(std::string& why) const;

  // Every device's last session as HistorySessions gives it: a started line with no end is
  // kInterrupted. Files that do not read, or are not to trust (ReadStoreFile), are left out.
  std::vector<HistoryEntry> Sessions() const;

 private:
  std::string dir_;
  std::string refusal_;
  bool readable_;
};

// The sessions a run decides by: the store's for every device it knows, the user's
// history's (`history`, as HistorySessions gives them) for the others.
std::vector<HistoryEntry> WithStoreSessions(const std::vector<HistoryEntry>& store,
                                            const std::vector<HistoryEntry>& history);

// The store a real run uses: open, or absent with the reason (`why`) and whether the run
// may go on without it (`usable`: false when the store is there but must not or cannot be
// written, so that no start could be recorded; `store` is then one that refuses every line
// with `why`). Root makes the folder where it is missing.
struct StoreChoice {
  std::optional<DeviceStore> store;
  bool usable = true;
  std::string why;
};
StoreChoice ChooseDeviceStore();

}  // namespace qv
