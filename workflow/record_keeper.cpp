#include "workflow/record_keeper.h"

#include <memory>
#include <utility>

#include "platform/signal_deferral.h"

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
  r.live = std::make_shared<LiveCounts>();
}

bool RecordKeeper::Started(UpgradeRecord& r) {
  if (r.startLogged || !RecordWritten(r)) return true;
  // A device this run may leave half-written is on the PC's record first, or not touched.
  if (std::string why; store_ && !store_->Record(HistoryEntryOf(r, RecordLine::kStarted), why)) {
    r.endLogged = true;  // a session that never started leaves the record as it was
    if (storeNotWritten_) storeNotWritten_(why);
    return false;
  }
  r.startLogged = true;
  Log(r, RecordLine::kStarted);
  return true;
}

void RecordKeeper::Ended(UpgradeRecord& r) {
  if (r.endLogged || !RecordWritten(r)) return;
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

void RecordKeeper::Remake(const std::vector<const UpgradeRecord*>& records) {
  if (history_) {
    LiveText lines;
    for (const UpgradeRecord* r : records) {
      if (!r->startLogged || r->endLogged) continue;
      if (BeingWritten(*r) && r->live) {
        // How far it had come when the request came, not when this line was made.
        lines.Append(
            LiveLine(history_->LineOf(HistoryEntryOf(*r, RecordLine::kAbandoned)), *r->live));
      } else {
        lines.Append(history_->LineOf(HistoryEntryOf(*r, RecordLine::kFinal)));
      }
    }
    SignalDeferral::SetLastRecords(history_->Path(), lines);
  }
  if (changed_) changed_();
}

}  // namespace qv
