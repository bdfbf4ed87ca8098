#include "workflow/device_store.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/directory.h"
#include "platform/i18n.h"
#include "platform/replace_file.h"
#include "platform/store_folder.h"
#include "workflow/upgrade_lock.h"

namespace qv {
namespace {

constexpr char kExtension[] = ".json";
constexpr char kGroup[] = "quorvel";
// The probe's name: no MAC file's, and gone again at once.
constexpr char kProbe[] = "probe";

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

bool DeviceStore::CanRecord(std::string& why) const {
  if (CanReplaceFile(JoinPath(dir_, kProbe))) return true;
  why = FillIn(Translate(N_("the record folder %s cannot be written")), {dir_});
  return false;
}

std::vector<HistoryEntry> DeviceStore::Sessions() const {
  std::vector<HistoryEntry> lines;
  if (!readable_) return lines;
  for (const std::string& name : FindFilesWithExtension(dir_, kExtension)) {
    std::ifstream in(JoinPath(dir_, name), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) continue;
    if (std::optional<HistoryEntry> e = ParseHistoryLine(line)) lines.push_back(std::move(*e));
  }
  return HistorySessions(lines);
}

std::vector<HistoryEntry> WithStoreSessions(const std::vector<HistoryEntry>& store,
                                            const std::vector<HistoryEntry>& history) {
  std::set<MacAddress> known;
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
      if (DeviceStore store(dir); store.CanRecord(choice.why)) {
        choice.store = std::move(store);
      } else {
        choice.usable = false;
        choice.store.emplace(dir, choice.why);
      }
      break;
    case StoreState::kUnreachable:
      break;
    case StoreState::kReadOnly:
      choice.usable = false;
      choice.store.emplace(dir, choice.why);
      break;
    case StoreState::kRefused:
      choice.usable = false;
      choice.store.emplace(dir, choice.why, false);
      break;
  }
  return choice;
}

}  // namespace qv
