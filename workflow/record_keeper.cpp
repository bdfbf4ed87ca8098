/*
 * Writes each session's lines to the device store and the history, and keeps ready the lines a
 * third request would leave. Begin resets a record, Started writes to the store before the
 * history, Ended adds the final line, and Remake rebuilds the last words from the sessions still
 * open. The flags startLogged and endLogged on the record carry the state between these calls, so
 * Begin has to come first: it clears both.
 */
#include "workflow/record_keeper.h"

#include <memory>
#include <utility>

#include "platform/signal_deferral.h"
#include "workflow/live_counts.h"

namespace qv {

RecordKeeper::RecordKeeper(Clock& clock, HistoryWriter* history,
                           std::function<void(const std::string&)> notWritten,
                           std::function<void()> changed, const DeviceStore* store,
                           std::function<void(const std::string&)> storeNotWritten)
    : clock_(clock),
      history_(history),
      store_(store),
      notWritten_(std::move(notWritten)),
      storeNotWritten_(std::move(storeNotWritten)),
      changed_(std::move(changed)) {}

RecordKeeper::~RecordKeeper() {
  // Remake sets last records only when there is a history, so without one there is nothing of this
  // keeper's to clear.
  if (history_) SignalDeferral::SetLastRecords("", "");
}

void RecordKeeper::Begin(UpgradeRecord& r, const std::string& path, const std::string& adapter) {
  r.began = true;
  r.session = NewSessionId();
  r.adapter = adapter;
  r.started = clock_.WallNow();
  auto known = images_.find(path);
  if (known == images_.end()) {
    known = images_.emplace(path, UpgradeRecord()).first;
    DescribeImage(path, known->second);
  }
  r.imagePath = known->second.imagePath;
  r.imageSize = known->second.imageSize;
  r.imageSha256 = known->second.imageSha256;
  r.versionAfter.reset();
  r.identityAfter.reset();
  r.stop = {};
  r.wrote = false;
  r.sessionEnded = false;
  r.readBackStopped = false;
  r.startLogged = r.endLogged = false;
  r.framesSent = 0;
  // A new object rather than a reset one: copies of the record from a former session keep their
  // own counts, and this session starts with block at -1.
  r.live = std::make_shared<LiveCounts>();
}

bool RecordKeeper::Started(UpgradeRecord& r) { return Started(std::vector<UpgradeRecord*>{&r})[0]; }

std::vector<bool> RecordKeeper::Started(const std::vector<UpgradeRecord*>& records) {
  // Records that are skipped below, because they are already logged or not to be written, stay
  // true and may run.
  std::vector<bool> go(records.size(), true);
  std::vector<size_t> due;
  std::vector<HistoryEntry> lines;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i]->startLogged || !RecordWritten(*records[i])) continue;
    due.push_back(i);
    lines.push_back(HistoryEntryOf(*records[i], RecordLine::kStarted));
  }
  // A device this run may leave half-written is on the PC's record first, or not touched.
  std::vector<std::optional<std::string>> refused(due.size());
  // The answers are matched by position in `due`, not in `records`: if records 0 and 2 are due,
  // refused[1] speaks for records[2].
  if (store_ && !due.empty()) refused = store_->RecordAll(lines);
  std::vector<HistoryEntry> logged;
  for (size_t k = 0; k < due.size(); ++k) {
    UpgradeRecord& r = *records[due[k]];
    if (refused[k]) {
      r.endLogged = true;  // a session that never started leaves the record as it was
      go[due[k]] = false;
      if (storeNotWritten_) storeNotWritten_(*refused[k]);
      continue;
    }
    r.startLogged = true;
    logged.push_back(std::move(lines[k]));
  }
  if (history_) {
    // A history that cannot be written is reported but does not hold back a session; only the
    // store's refusal does.
    const std::optional<std::string> why = history_->Append(logged);
    if (why && notWritten_) notWritten_(*why);
  }
  return go;
}

void RecordKeeper::Ended(UpgradeRecord& r) {
  if (r.endLogged || !RecordWritten(r)) return;
  // Set before the writes, so a failed write is reported once and not tried again by a later call.
  r.endLogged = true;
  // Only a session the store holds the start of replaces what it knows of the device.
  if (std::string why;
      store_ && r.startLogged && !store_->Record(HistoryEntryOf(r, RecordLine::kFinal), why)) {
    if (storeNotWritten_) storeNotWritten_(why);
  }
  Log(r, RecordLine::kFinal);
}

void RecordKeeper::Log(const UpgradeRecord& r, RecordLine line) {
  if (!history_) return;
  const std::optional<std::string> why = history_->Append(HistoryEntryOf(r, line));
  if (why && notWritten_) notWritten_(*why);
}

const LiveText& RecordKeeper::LastWordsOf(const UpgradeRecord& r, RecordLine line) {
  // The key is only the record's address, which a later session may use again, so the session id
  // and the kind of line must match too. Callers make sure history_ is set.
  auto made = lastWords_.find(&r);
  if (made != lastWords_.end() && made->second.session == r.session && made->second.line == line)
    return made->second.text;
  const std::string text = history_->LineOf(HistoryEntryOf(r, line));
  // How far it had come when the request came, not when this line was made.
  Made m{r.session, line, line == RecordLine::kAbandoned ? LiveLine(text, *r.live) : text};
  if (made == lastWords_.end()) return lastWords_.emplace(&r, std::move(m)).first->second.text;
  made->second = std::move(m);
  return made->second.text;
}

void RecordKeeper::Remake(const std::vector<const UpgradeRecord*>& records) {
  if (history_) {
    LiveText lines;
    std::map<const UpgradeRecord*, Made> kept;
    for (const UpgradeRecord* r : records) {
      if (!r->startLogged || r->endLogged) continue;
      const RecordLine line =
          BeingWritten(*r) && r->live ? RecordLine::kAbandoned : RecordLine::kFinal;
      lines.Append(LastWordsOf(*r, line));
      // Moves the entry over without copying its text, so an open session's line survives the swap
      // below.
      kept.insert(lastWords_.extract(r));
    }
    lastWords_.swap(kept);  // what no record needs any more goes
    SignalDeferral::SetLastRecords(history_->Path(), lines);
  }
  // Told even when there is no history, since the caller may follow the sessions for its own ends.
  if (changed_) changed_();
}

}  // namespace qv
