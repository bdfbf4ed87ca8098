/*
 * Counts each create, reset and wait under mu_ and either fails it on the spot or passes it to the
 * wrapped event system. Create() and Close() also keep live_ in step with the events handed out.
 * The lock is released before a call is forwarded, so a blocking wait does not stop other threads.
 */
#include "tests/support/faulty_events.h"

namespace qv {

void FaultyEvents::FailCreateCall(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_create_.insert(n);
}

void FaultyEvents::FailResetCall(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_reset_.insert(n);
}

void FaultyEvents::FailWaits(int count) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_waits_ = count;
}

int FaultyEvents::CreateCalls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return creates_;
}

int FaultyEvents::ResetCalls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return resets_;
}

int FaultyEvents::WaitCalls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return waits_;
}

int FaultyEvents::LiveEvents() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(live_.size());
}

Event* FaultyEvents::Create() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The count rises before the lookup, so numbers start at 1 and failed calls use one up: after
    // FailCreateCall(2) the second call fails and the third goes through.
    if (fail_create_.count(++creates_)) return nullptr;
  }
  Event* e = EventSystemWrapper::Create();
  std::lock_guard<std::mutex> lock(mu_);
  if (e) live_.insert(e);
  return e;
}

bool FaultyEvents::Reset(Event* event) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (fail_reset_.count(++resets_)) return false;
  }
  return EventSystemWrapper::Reset(event);
}

void FaultyEvents::Close(Event* event) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Forgotten before the real close: afterwards another thread's Create() could get the same
    // address, and a late erase would drop that new event.
    live_.erase(event);
  }
  EventSystemWrapper::Close(event);
}

int FaultyEvents::WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++waits_;
    if (fail_waits_ > 0) {
      --fail_waits_;
      return kWaitFailed;
    }
  }
  return EventSystemWrapper::WaitAny(events, count, ms, clock);
}

}  // namespace qv
