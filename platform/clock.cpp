#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace qv {
namespace {

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& Clock::Current() {
  Clock* c = g_current.load(std::memory_order_acquire);
  return c ? *c : TheSystemClock();
}

void Clock::Install(Clock* clock) { g_current.store(clock, std::memory_order_release); }

void Clock::SleepUntilMicros(uint64_t micros) {
  const uint64_t now = MicroCount();
  if (micros > now) Sleep(static_cast<uint32_t>((micros - now + 999) / 1000));
}

std::chrono::system_clock::time_point SystemClock::WallNow() {
  return std::chrono::system_clock::now();
}

uint32_t SystemClock::TickCount() { return static_cast<uint32_t>(MicroCount() / 1000); }

bool SystemClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint32_t ms, const std::function<bool()>& ready) {
  // A look without a wait: no sleep to arrange, so no system call (one per frame received).
  if (ms == 0) return ready();
  return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

bool ManualClock::WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>& lock,
                            uint32_t ms, const std::function<bool()>& ready) {
  if (ready()) return true;
  // Listeners may signal what we wait for; they must not find the lock held.
  lock.unlock();
  Advance(ms);
  lock.lock();
  return ready();
}

void ManualClock::Advance(uint32_t ms) {
  ms_ += ms;
  const uint32_t now = TickCount();
  // Copy: a listener may register or remove listeners.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) fn(now);
}

int ManualClock::OnAdvance(std::function<void(uint32_t)> listener) {
  listeners_.emplace_back(next_id_, std::move(listener));
  return next_id_++;
}

void ManualClock::RemoveListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const auto& l) { return l.first == id; }),
                   listeners_.end());
}

}  // namespace qv
