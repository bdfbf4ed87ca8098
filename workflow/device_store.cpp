/*
 * Keeps one history line per device in a file named by its MAC, and picks the store a run will
 * use. ChooseDeviceStore opens the folder and probes it, and the store it returns carries any
 * refusal, which Record, RecordAll and CanRecord check before touching the disk. Sessions reads
 * the files back, and WithStoreSessions lays them over the user's own history.
 */
#include "workflow/device_store.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/directory.h"
#include "platform/replace_file.h"
#include "platform/store_folder.h"
#include "workflow/upgrade_lock.h"

namespace qv {
namespace {

constexpr char kExtension[] = ".json";
constexpr char kGroup[] = "quorvel";
// More than a record's line, and a whole block of the disk: a disk with no room for a
// record has none for it.
constexpr size_t kProbeBytes = 4096;
// A record's file is one line; anything far longer is no record of ours.
constexpr size_t kFileLimit = 64 * 1024;

}  // namespace

std::string DeviceStore::FileOf(const MacAddress& mac) const {
  return JoinPath(dir_, DeviceLockKey(mac) + kExtension);
}

bool DeviceStore::Record(const HistoryEntry& entry, std::string& why) const {
  if (!refusal_.empty()) {
    why = refusal_;
    return false;
  }
  return ReplaceWholeFile(FileOf(entry.record.mac), HistoryLine(entry), FileAccess::kGroup, why);
}

std::vector<std::optional<std::string>> DeviceStore::RecordAll(
    const std::vector<HistoryEntry>& entries) const {
  // Starts with an empty optional per entry, which means recorded; only failures are filled in.
  std::vector<std::optional<std::string>> why(entries.size());
  if (!refusal_.empty()) {
    std::fill(why.begin(), why.end(), refusal_);
    return why;
  }
  std::vector<Replacement> files;
  files.reserve(entries.size());
  for (const HistoryEntry& e : entries)
    files.push_back({FileOf(e.record.mac), HistoryLine(e), false, ""});
  ReplaceWholeFiles(files, FileAccess::kGroup);
  // `files` was built in the order of `entries`, so index i names the same device in both.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].replaced) why[i] = files[i].error;
  }
  return why;
}

bool DeviceStore::CanRecord(std::string& why) const {
  if (!refusal_.empty()) {
    why = refusal_;
    return false;
  }
  return StoreFolderTakes(dir_, kProbeBytes, why);
}

std::vector<HistoryEntry> DeviceStore::Sessions() const {
  std::vector<HistoryEntry> lines;
  if (!readable_) return lines;
  for (const std::string& name : FindFilesWithExtension(dir_, kExtension)) {
    std::string why;
    const std::optional<std::string> text = ReadStoreFile(dir_, name, kFileLimit, why);
    if (!text) continue;
    // Only the first line counts. Without a newline, find gives npos and substr takes the whole
    // text.
    const std::string_view line = std::string_view(*text).substr(0, text->find('\n'));
    if (std::optional<HistoryEntry> e = ParseHistoryLine(line)) lines.push_back(std::move(*e));
  }
  return HistorySessions(lines);
}

std::vector<HistoryEntry> WithStoreSessions(const std::vector<HistoryEntry>& store,
                                            const std::vector<HistoryEntry>& history) {
  std::set<MacAddress> known;
  // The store wins by MAC alone, whatever the sessions' ages: with A and B in the history and B in
  // the store, the result is the history's A, then the store's B.
  for (const HistoryEntry& e : store) known.insert(e.record.mac);
  std::vector<HistoryEntry> out;
  std::copy_if(history.begin(), history.end(), std::back_inserter(out),
               [&](const HistoryEntry& e) { return known.count(e.record.mac) == 0; });
  out.insert(out.end(), store.begin(), store.end());
  return out;
}

StoreChoice ChooseDeviceStore() {
  StoreChoice choice;
  const std::string dir = StoreFolderPath();
  if (dir.empty()) return choice;  // this system keeps none
  switch (OpenStoreFolder(dir, MayMakeStoreFolder(), kGroup, choice.why)) {
    case StoreState::kOpen:
      // An opened folder may still have no room, so a record-sized probe decides. On failure a new
      // store is built with the reason, because the probed one has no refusal and would still try
      // to write.
      if (DeviceStore store(dir); store.CanRecord(choice.why)) {
        choice.store = std::move(store);
      } else {
        choice.usable = false;
        choice.store.emplace(dir, choice.why);
      }
      break;
    // No store is set and `usable` stays true, so the run may go on without one.
    case StoreState::kUnreachable:
      break;
    case StoreState::kReadOnly:
      choice.usable = false;
      choice.store.emplace(dir, choice.why);
      break;
    case StoreState::kRefused:
      choice.usable = false;
      // The last argument makes Sessions return nothing, so a refused folder is neither written
      // nor read.
      choice.store.emplace(dir, choice.why, false);
      break;
  }
  return choice;
}

}  // namespace qv
