#include "workflow/record_keeper.h"

#include <memory>
#include <utility>

#include "platform/signal_deferral.h"

namespace qv {

RecordKeeper::RecordKeeper(Clock& clock, HistoryWriter* history,
                           std::function<void(const std::string&)> notWritten,
                           std::function<void()> changed)
    : clock_(clock),
      history_(history),
      notWritten_(std::move(notWritten)),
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

void RecordKeeper::Started(UpgradeRecord& r) {
  if (r.startLogged || !RecordWritten(r)) return;
  r.startLogged = true;
  Log(r, RecordLine::kStarted);
}

void RecordKeeper::Ended(UpgradeRecord& r) {
  if (r.endLogged || !RecordWritten(r)) return;
  r.endLogged = true;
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
