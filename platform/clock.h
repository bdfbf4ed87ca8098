// The millisecond tick count, a finer reading of the same clock, the sleep that all
// protocol timing goes through, and the wall time that records are stamped with.
//
// Whatever keeps time is handed the clock it goes by: each program takes the process's
// clock (Clock::Current(), the steady system clock unless another was installed) once at
// its start and hands it down; tests hand in a ManualClock, whose time moves only when a
// test advances it or when code sleeps or waits on it, so that a minute of time-outs costs
// no test time. Current() may be read from any thread; install a clock only while no other
// thread uses it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/scoped_install.h"

namespace qv {

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // Milliseconds since some fixed start, wrapping at 2^32 like the system tick count.
  virtual uint32_t TickCount() = 0;

  // Microseconds since the same start, not wrapping; TickCount() is the low 32 bits of
  // MicroCount() / 1000. For short spans that whole ticks could cut short by up to one.
  virtual uint64_t MicroCount() = 0;

  // The time of day, for what a person or a record reads later (a session's start and
  // end); never for spans, which the counts above measure.
  virtual std::chrono::system_clock::time_point WallNow() = 0;

  // Blocks the calling thread for `ms` milliseconds of this clock's time.
  virtual void Sleep(uint32_t ms) = 0;

  // Blocks the calling thread until MicroCount() has reached `micros`; returns at once when
  // it has. Never returns early. This one sleeps whole milliseconds, rounded up; a clock
  // that can wait for a point in time does so, so that the wake-up is not late by the
  // rounding.
  virtual void SleepUntilMicros(uint64_t micros);

  // Waits on `cv` (with `lock` held on entry and on return) until `ready()` is true or `ms`
  // milliseconds of this clock's time have passed. Returns ready().
  virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         uint32_t ms, const std::function<bool()>& ready) = 0;

  // The process-wide clock: the system clock unless a test installed another one.
  static Clock& Current();
  // Installs `clock` (not owned) as the process-wide clock; nullptr restores the system clock.
  static void Install(Clock* clock);
};

// The steady system clock.
class SystemClock final : public Clock {
 public:
  uint32_t TickCount() override;
  uint64_t MicroCount() override;
  std::chrono::system_clock::time_point WallNow() override;
  void Sleep(uint32_t ms) override;
  void SleepUntilMicros(uint64_t micros) override;
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms,
                 const std::function<bool()>& ready) override;
};

// A clock that tests set and advance. Sleeping and waiting advance it at once; listeners
// registered with OnAdvance run after every advance (the virtual wire delivers frames that
// have become due there). Its wall time is kManualEpoch plus its milliseconds, so a test
// knows the times its records carry. Single-threaded use only.
class ManualClock final : public Clock {
 public:
  // 2026-01-01T00:00:00Z.
  static constexpr std::chrono::system_clock::time_point kManualEpoch{
      std::chrono::seconds(1767225600)};

  explicit ManualClock(uint32_t start = 1000) : ms_(start) {}

  uint32_t TickCount() override { return static_cast<uint32_t>(ms_); }
  // Whole milliseconds only: the tick count carried on past its wrap.
  uint64_t MicroCount() override { return ms_ * 1000; }
  std::chrono::system_clock::time_point WallNow() override {
    return kManualEpoch + std::chrono::milliseconds(ms_);
  }
  void Sleep(uint32_t ms) override { Advance(ms); }
  bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms,
                 const std::function<bool()>& ready) override;

  // Moves the time forward by `ms` (wrapping at 2^32) and runs the listeners.
  void Advance(uint32_t ms);
  // Sets the tick count without running the listeners.
  void Set(uint32_t now) { ms_ = (ms_ & ~uint64_t{0xFFFFFFFF}) | now; }
  // Registers a listener run with the new time after every advance; returns its id.
  int OnAdvance(std::function<void(uint32_t now)> listener);
  void RemoveListener(int id);

 private:
  uint64_t ms_;  // milliseconds, not wrapping
  int next_id_ = 1;
  std::vector<std::pair<int, std::function<void(uint32_t)>>> listeners_;
};

// Installs a clock for the lifetime of a scope (tests).
using ScopedClock = ScopedInstall<Clock>;

}  // namespace qv
