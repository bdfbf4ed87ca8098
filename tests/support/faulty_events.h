// An event system for tests that fails chosen calls and counts what it was asked.
//
// Wraps a real event system (the default one unless told otherwise) and forwards every call,
// except that Create() and Reset() fail on the call numbers a test picks (1-based, counted
// from construction) and WaitAny() fails for a chosen number of waits. It also counts the
// events alive (made through it and not yet closed), so a test can see that nothing leaked.
// The test owns it and installs it (ScopedEventSystem). Thread-safe.
#pragma once

#include <mutex>
#include <set>

#include "platform/event.h"
#include "platform/scoped_install.h"

namespace qv {

class FaultyEvents final : public EventSystemWrapper {
 public:
  explicit FaultyEvents(EventSystem& target = EventSystem::Default())
      : EventSystemWrapper(target) {}

  // Create() number `n` returns nullptr; Reset() number `n` returns false.
  void FailCreateCall(int n);
  void FailResetCall(int n);
  // The same, counted from now: skip `okFirst` more calls, fail the one after.
  void FailNextCreate(int okFirst = 0) { FailCreateCall(CreateCalls() + okFirst + 1); }
  void FailNextReset(int okFirst = 0) { FailResetCall(ResetCalls() + okFirst + 1); }
  // The next `count` waits return kWaitFailed without waiting.
  void FailWaits(int count);

  int CreateCalls() const;
  int ResetCalls() const;
  int WaitCalls() const;
  // Events made through this wrapper and not yet closed.
  int LiveEvents() const;

  Event* Create() override;
  bool Reset(Event* event) override;
  void Close(Event* event) override;
  int WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) override;

 private:
  mutable std::mutex mu_;
  std::set<int> fail_create_, fail_reset_;
  int fail_waits_ = 0;
  int creates_ = 0, resets_ = 0, waits_ = 0;
  std::set<Event*> live_;
};

// Installs an event system for the lifetime of a scope.
using ScopedEventSystem = ScopedInstall<EventSystem>;

}  // namespace qv
