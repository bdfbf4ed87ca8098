// Deferring the requests that would end quorvel-cli while an upgrade session runs: a device
// left half-written must be upgraded again, so SIGINT, SIGTERM and SIGHUP do not end the
// tool at once from the start frame to the session's end.
//
// The first request writes one line (the device is being written, the upgrade goes on,
// two more within 5 s abandon it); the third within 5 s writes a line that names the device
// as left half-written and ends the process with status 130 at once. SIGPIPE is ignored
// meanwhile, so a closed standard output or error never ends a session. Before and after
// the deferral every signal acts as it did.
//
// One deferral at a time, made and dropped on the main thread (a SignalDeferral does the work).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/signal_deferral.h"

namespace qv::cli {

class InterruptDeferral {
 public:
  // Installs the handlers, with the lines for the devices `writing`; their lines go to file
  // descriptor `errFd`, on a fresh line when `terminal` (a progress bar may stand on it).
  InterruptDeferral(const std::vector<std::string>& writing, int errFd, bool terminal);
  // Puts back the actions that were in force.
  ~InterruptDeferral();
  InterruptDeferral(const InterruptDeferral&) = delete;
  InterruptDeferral& operator=(const InterruptDeferral&) = delete;

  // The lines for what stands now: the devices being written (their names), or none while
  // only read-backs run.
  void Say(const std::vector<std::string>& writing, bool readingBack);

  // See SignalDeferral::SetClock.
  using NowMs = SignalDeferral::NowMs;
  static void SetClock(NowMs now) { SignalDeferral::SetClock(now); }

 private:
  SignalDeferral deferral_;
  bool terminal_;
};

// The line of the first request, and the line of the third, while the devices `writing`
// are written (a name or several, the words in their number).
std::string InterruptNoticeText(const std::vector<std::string>& writing);
std::string AbandonText(const std::vector<std::string>& writing);
// The same while no device is written and the read-backs run (or nothing runs).
std::string ReadBackNoticeText();
std::string NothingWrittenText();

using qv::kAbandonWindowMs;
using qv::kExitAbandoned;

}  // namespace qv::cli
