// Keeping the machine awake while a device is being written: a laptop that suspends, shuts
// down or sleeps on a closed lid halfway through leaves the device half-written.
//
// The process-wide SleepInhibitor (Current()) takes locks; a SleepLock holds one and lets the
// machine sleep again when destroyed. On Linux the system's inhibitor asks logind on the
// system bus for a "block" lock on shutdown, sleep, idle and the lid switch (the lid needs
// its own low-level lock: logind ignores the others for it by default). Where there is no
// system bus, no logind, or it refuses, Take fails with a text and the caller goes on
// without the lock (saying so when asked to be verbose). On Windows a lock is the execution
// state ES_SYSTEM_REQUIRED, held by a thread of the lock's own. Tests install a recording fake
// (tests/support/recording_sleep_inhibitor.h). Take and the lock's release may be called
// from any thread; install only while no other thread takes a lock.
#pragma once

#include <memory>
#include <string>

namespace qv {

// A lock taken; the machine may not sleep while it lives.
class SleepLock {
 public:
  SleepLock() = default;
  SleepLock(const SleepLock&) = delete;
  SleepLock& operator=(const SleepLock&) = delete;
  virtual ~SleepLock() = default;  // releases the lock
};

class SleepInhibitor {
 public:
  SleepInhibitor() = default;
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;
  virtual ~SleepInhibitor() = default;

  // Takes a lock that keeps the machine from sleeping or shutting down until it is
  // destroyed. `reason` is what the system shows to whoever asks why (name the device in
  // it). nullptr with a reason in `error` when no lock could be taken; nothing is held then.
  // May block for a few seconds while the system service answers.
  virtual std::unique_ptr<SleepLock> Take(const std::string& reason, std::string& error) = 0;

  // The process-wide inhibitor: the system's unless a test installed another.
  static SleepInhibitor& Current();
  // Installs `inhibitor` (not owned); nullptr restores the system's.
  static void Install(SleepInhibitor* inhibitor);
  // The system's own (logind on Linux).
  static SleepInhibitor& System();
};

}  // namespace qv
