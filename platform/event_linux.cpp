// Events and the wait for any of 64 of them in the process itself: atomic flags, and one
// condition for the waits that sleep.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"

namespace qv {

class Event {
 public:
  // Set and taken without the system's lock; the lock only orders a signal against a wait
  // that is about to sleep.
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
bool MayWatch(uint32_t ms, Clock& clock) {
  static const bool kSpareCores = std::thread::hardware_concurrency() > 2;
  return kSpareCores && ms > 0 && t_waitsAreShort && dynamic_cast<SystemClock*>(&clock) != nullptr;
}

// Events are made in blocks and reused once closed: a port makes one per frame it sends, and
// the 64 that one wait looks at then lie side by side in a cache line or two.
class EventPool {
 public:
  Event* Take() {
    std::lock_guard<std::mutex> lock(mu_);
    if (free_.empty()) {
      blocks_.push_back(std::make_unique<Event[]>(kBlock));
      for (size_t i = kBlock; i > 0; --i) free_.push_back(&blocks_.back()[i - 1]);
    }
    Event* e = free_.back();
    free_.pop_back();
    e->signalled.store(false, std::memory_order_relaxed);
    return e;
  }
  void Give(Event* e) {
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(e);
  }

 private:
  static constexpr size_t kBlock = 128;
  std::mutex mu_;
  std::vector<std::unique_ptr<Event[]>> blocks_;
  std::vector<Event*> free_;
};

// Never destroyed: events may be closed from other objects' destructors at exit.
EventPool& Pool() {
  static EventPool* const pool = new EventPool;
  return *pool;
}

// Takes the lowest signalled event of `events`; its index, or -1.
int TakeLowest(Event* const* events, int count) {
  for (int i = 0; i < count; ++i) {
    if (events[i]->signalled.load() && events[i]->signalled.exchange(false)) return i;
  }
  return -1;
}

// One lock and one condition for all events, taken only by a wait that sleeps and by a
// signal while one sleeps: a look, a signal and a reset cost no lock (several a frame).
class RealEventSystem final : public EventSystem {
 public:
  Event* Create() override { return Pool().Take(); }

  bool Reset(Event* e) override {
    if (!e) return false;
    e->signalled.store(false, std::memory_order_relaxed);
    return true;
  }

  bool Set(Event* e) override {
    if (!e) return false;
    // With the sleepers' count read after the store (both sequentially consistent), either
    // a wait about to sleep sees the signal, or this sees the wait and wakes it.
    e->signalled.store(true);
    if (sleepers_.load() > 0) {
      { std::lock_guard<std::mutex> lock(mu_); }
      cv_.notify_all();
    }
    return true;
  }

  void Close(Event* e) override {
    if (e) Pool().Give(e);
  }

  int WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) override {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    for (int i = 0; i < count; ++i)
      if (!events[i]) return kWaitFailed;
    int found = TakeLowest(events, count);
    if (found >= 0) return found;
    if (ms == 0) return kWaitTimeout;
    const SteadyClock::time_point start = SteadyClock::now();
    const bool watched = MayWatch(ms, clock);
    if (watched) {
      Watch(events, count,
            start +
                std::min<SteadyClock::duration>(kWatchBeforeSleep, std::chrono::milliseconds(ms)));
    }
    std::unique_lock<std::mutex> lock(mu_);
    sleepers_.fetch_add(1);
    // Taken under the lock, so the lowest signalled index wins whether or not the watch saw
    // it first. After a watch (system clock only) the sleep ends at the wait's own deadline,
    // so watching never lengthens a wait.
    auto ready = [&] {
      found = TakeLowest(events, count);
      return found >= 0;
    };
    const bool signalled = watched
                               ? cv_.wait_until(lock, start + std::chrono::milliseconds(ms), ready)
                               : clock.WaitUntil(cv_, lock, ms, ready);
    sleepers_.fetch_sub(1);
    t_waitsAreShort = signalled && SteadyClock::now() - start <= kWatchBeforeSleep;
    return signalled ? found : kWaitTimeout;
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
  std::atomic<int> sleepers_{0};
};

}  // namespace

EventSystem& EventSystem::Default() {
  static RealEventSystem real;
  return real;
}

}  // namespace qv
