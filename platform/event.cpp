#include "platform/event.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace qv {

class Event {
 public:
  // Written under the system's lock; read without it by a wait that watches before sleeping.
  std::atomic<bool> signalled{false};
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// A thread whose last sleeping wait was ended by a signal within this time watches its
// events this long before it sleeps again. Replies that follow each other this closely
// (an unpaced transfer) then need no sleep and wake-up per frame; a wait that lasts longer
// (the paced transfer, an idle emulator) sleeps at once and costs no extra time on the CPU.
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(200);

// The reading of the wait that ran last on this thread.
thread_local bool t_waitsAreShort = false;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Watching only pays where another core is free to signal; under a test's clock time is not
// real, and watching would only spend it.
bool MayWatch(uint32_t ms) {
  static const bool kSpareCores = std::thread::hardware_concurrency() > 2;
  return kSpareCores && ms > 0 && t_waitsAreShort &&
         dynamic_cast<SystemClock*>(&Clock::Current()) != nullptr;
}

// One lock and one condition for all events: waits are rare and short, and a single
// condition lets one wait watch many events.
class RealEventSystem final : public EventSystem {
 public:
  Event* Create() override { return new Event; }

  bool Reset(Event* e) override {
    if (!e) return false;
    std::lock_guard<std::mutex> lock(mu_);
    e->signalled.store(false, std::memory_order_relaxed);
    return true;
  }

  bool Set(Event* e) override {
    if (!e) return false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      e->signalled.store(true, std::memory_order_release);
    }
    cv_.notify_all();
    return true;
  }

  void Close(Event* e) override { delete e; }

  int WaitAny(Event* const* events, int count, uint32_t ms) override {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    for (int i = 0; i < count; ++i)
      if (!events[i]) return kWaitFailed;
    const SteadyClock::time_point start = SteadyClock::now();
    const bool watched = MayWatch(ms);
    if (watched) {
      Watch(events, count,
            start +
                std::min<SteadyClock::duration>(kWatchBeforeSleep, std::chrono::milliseconds(ms)));
    }
    std::unique_lock<std::mutex> lock(mu_);
    int found = kWaitTimeout;
    auto ready = [&] {
      for (int i = 0; i < count; ++i) {
        if (events[i]->signalled.load(std::memory_order_relaxed)) {
          found = i;
          return true;
        }
      }
      return false;
    };
    if (!ready()) {
      // The decisive check is made here, under the lock, so the lowest signalled index wins
      // whether or not the watch saw it first. After a watch (system clock only) the sleep
      // ends at the wait's own deadline, so watching never lengthens a wait.
      const bool signalled =
          watched ? cv_.wait_until(lock, start + std::chrono::milliseconds(ms), ready)
                  : Clock::Current().WaitUntil(cv_, lock, ms, ready);
      t_waitsAreShort = signalled && SteadyClock::now() - start <= kWatchBeforeSleep;
      if (!signalled) return kWaitTimeout;
    }
    events[found]->signalled.store(false, std::memory_order_relaxed);
    return found;
  }

 private:
  // Returns when one of the events is signalled or at `until`, whichever comes first.
  static void Watch(Event* const* events, int count, SteadyClock::time_point until) {
    for (;;) {
      for (int i = 0; i < count; ++i) {
        if (events[i]->signalled.load(std::memory_order_acquire)) return;
      }
      if (SteadyClock::now() >= until) return;
      for (int k = 0; k < 16; ++k) CpuRelax();
    }
  }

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
