// Installs a process-wide backend for the lifetime of a scope (tests).
//
// `Seam` is any class with a static Install(Seam*) whose nullptr argument restores the
// default backend (Clock, Registry, UserPrompt, PacketDriver, EventSystem, SleepInhibitor).
// The backend is not owned and must outlive the scope. The thread rules are the seam's.
#pragma once

namespace qv {

template <class Seam>
class ScopedInstall {
 public:
  explicit ScopedInstall(Seam* backend) { Seam::Install(backend); }
  ~ScopedInstall() { Seam::Install(nullptr); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;
};

}  // namespace qv
