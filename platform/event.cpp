#include "platform/event.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace qv {

class Event {
 public:
  bool signalled = false;
};

namespace {

// One lock and one condition for all events: waits are rare and short, and a single
// condition lets one wait watch many events.
class RealEventSystem final : public EventSystem {
 public:
  Event* Create() override { return new Event; }

  bool Reset(Event* e) override {
    if (!e) return false;
    std::lock_guard<std::mutex> lock(mu_);
    e->signalled = false;
    return true;
  }

  bool Set(Event* e) override {
    if (!e) return false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      e->signalled = true;
    }
    cv_.notify_all();
    return true;
  }

  void Close(Event* e) override { delete e; }

  int WaitAny(Event* const* events, int count, uint32_t ms) override {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    for (int i = 0; i < count; ++i)
      if (!events[i]) return kWaitFailed;
    std::unique_lock<std::mutex> lock(mu_);
    int found = kWaitTimeout;
    auto ready = [&] {
      for (int i = 0; i < count; ++i) {
        if (events[i]->signalled) {
          found = i;
          return true;
        }
      }
      return false;
    };
    if (!Clock::Current().WaitUntil(cv_, lock, ms, ready)) return kWaitTimeout;
    events[found]->signalled = false;
    return found;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

std::atomic<EventSystem*> g_events{nullptr};

}  // namespace

EventSystem& EventSystem::Default() {
  static RealEventSystem real;
  return real;
}

EventSystem& EventSystem::Current() {
  EventSystem* e = g_events.load(std::memory_order_acquire);
  return e ? *e : Default();
}

void EventSystem::Install(EventSystem* events) {
  g_events.store(events, std::memory_order_release);
}

}  // namespace qv
