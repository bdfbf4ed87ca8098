/*
 * Routes each session's progress either to one row of a shared board or to a view of its own. The
 * constructor decides once whether a board exists, and the other methods follow from that.
 * Displays are made lazily by index k, which must match the order of `going`, since the board's
 * rows are named from it.
 */
#include "cli/upgrade/session_displays.h"

#include "cli/upgrade/stop_text.h"
#include "cli/wire/device_ops.h"
#include "platform/file_info.h"

namespace qv::cli {
namespace {

uint64_t FileSize(const std::string& path) {
  const std::optional<FileInfo> info = ReadFileInfo(path);
  return info ? info->size : 0;
}

}  // namespace

// `going` is kept by reference, so the caller's vector must outlive this object and keep its
// order.
SessionDisplays::SessionDisplays(UpgradeJob& job, const std::vector<UpgradeUnit*>& going)
    : job_(job), going_(going), displays_(going.size()) {
  const GlobalOptions& options = job.inv.options;
  const bool lines =
      options.progress == ProgressMode::kAuto || options.progress == ProgressMode::kLines;
  // A plan writes nothing: no board of sessions.
  if (job.alone || !lines || options.dryRun) return;
  std::vector<std::string> names;
  for (const UpgradeUnit* u : going) names.push_back(u->record.device);
  // kLines turns off the board's terminal mode even when standard error is a terminal.
  board_.emplace(job.inv.err, ErrIsTerminal(job.inv) && options.progress != ProgressMode::kLines,
                 names);
}

ProgressDisplay& SessionDisplays::Display(size_t k, const std::string& file) {
  if (!displays_[k]) {
    ProgressView* view = nullptr;
    if (board_) {
      view = &board_->View(k);
    } else {
      // The view is owned through a pointer, so the address handed to the display stays valid when
      // views_ grows.
      views_.push_back(MakeProgressView(job_.inv.options, job_.line, job_.inv.err,
                                        ErrIsTerminal(job_.inv), going_[k]->record.device));
      view = views_.back().get();
    }
    displays_[k] = std::make_unique<UpgradeProgress>(FileSize(file), *view);
  }
  return *displays_[k];
}

void SessionDisplays::Finish(size_t k, const UpgradeUnit& u) {
  const bool done = u.record.outcome == UpgradeOutcome::kDone;
  if (displays_[k]) displays_[k]->Finish(done);
  if (!board_) return;
  const std::string text = done ? std::string(_("done"))
                           : u.record.stop.cause != StopCause::kNone
                               ? StopSummary(u.record.stop).shown
                               : OneLine(MessageOrReason(u.end).shown);
  board_->Finish(k, text);
}

std::string BoardEndText(const std::string& device, const UnitEnd& end) {
  std::string text = end.message.shown;
  if (!end.reason.empty()) text += (text.empty() ? "" : ": ") + end.reason.shown;
  // "sw1 is busy" becomes "is busy"; otherwise the first "sw1: " goes, so "upgrade: sw1: refused"
  // becomes "upgrade: refused".
  if (text.rfind(device + ' ', 0) == 0) {
    text.erase(0, device.size() + 1);
  } else if (const size_t at = text.find(device + ": "); at != std::string::npos) {
    text.erase(at, device.size() + 2);
  }
  return OneLine(text);
}

void SessionDisplays::EndEarly(size_t k, const UpgradeUnit& u) {
  if (!board_ || !u.refused) return;
  board_->Finish(k, BoardEndText(u.record.device, *u.refused));
}

void SessionDisplays::Written() {
  if (board_) board_->Forget();
}

}  // namespace qv::cli
