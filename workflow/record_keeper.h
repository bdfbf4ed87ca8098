// How one run of the upgrades' road (workflow/upgrade_fleet.h) keeps its records: each
// session's facts as it begins (each image read once per run), its history lines as
// RecordWritten allows, and the lines a third request leaves behind (SignalDeferral), kept
// ready while sessions run. The run's own; the caller's thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/live_text.h"
#include "workflow/device_store.h"
#include "workflow/upgrade_history.h"
#include "workflow/upgrade_record.h"

namespace qv {

class RecordKeeper {
 public:
  // `history` none: nothing is written. `notWritten` hears the writer's first failure,
  // `storeNotWritten` each time the store cannot take a line; `changed` is told each time the set
  // of sessions being written changed. Either may be empty. `store` none: the history is the only
  // record. The records' times are `clock`'s wall time.
  RecordKeeper(Clock& clock, HistoryWriter* history,
               std::function<void(const std::string&)> notWritten, std::function<void()> changed,
               const DeviceStore* store = nullptr,
               std::function<void(const std::string&)> storeNotWritten = {});
  // Nothing is left for a third request once the run has ended.
  ~RecordKeeper();
  RecordKeeper(const RecordKeeper&) = delete;
  RecordKeeper& operator=(const RecordKeeper&) = delete;

  // The session of `r` with the image at `path` begins now, out of adapter `adapter`: its
  // id, its start, its image's facts; what a former run left in it is cleared.
  void Begin(UpgradeRecord& r, const std::string& path, const std::string& adapter);
  // Its started line, then its final line; each once. False when the store could not take
  // the started line: the session must not start (nothing of it is written then).
  bool Started(UpgradeRecord& r);
  void Ended(UpgradeRecord& r);
  // Started for each of `records` at once, their store's files on the disk together and
  // their history lines in one write: the i-th is false when records[i] must not start.
  std::vector<bool> Started(const std::vector<UpgradeRecord*>& records);
  // The lines a third request writes are made again from the run's `records`: "abandoned"
  // for each one being written, the final line of each one whose read-back runs. A record's
  // line is made only when it first needs that line; what it says that changes meanwhile
  // is read from its live counts.
  void Remake(const std::vector<const UpgradeRecord*>& records);

 private:
  void Log(const UpgradeRecord& r, RecordLine line);
  // The line a third request leaves for `r`, made when it needs another one.
  const LiveText& LastWordsOf(const UpgradeRecord& r, RecordLine line);

  struct Made {
    std::string session;
    RecordLine line;
    LiveText text;
  };

  Clock& clock_;
  HistoryWriter* history_;
  const DeviceStore* store_;
  std::function<void(const std::string&)> notWritten_;
  std::function<void(const std::string&)> storeNotWritten_;
  std::function<void()> changed_;
  // One reading of each image per run: the sessions side by side often share one, and a
  // start that waits for a digest holds up the others' replies.
  std::map<std::string, UpgradeRecord> images_;
  std::map<const UpgradeRecord*, Made> lastWords_;
};

}  // namespace qv
