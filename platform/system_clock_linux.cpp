// The system clock's readings and its sleep on Linux: the steady clock of the C++ library,
// which is CLOCK_MONOTONIC, and a sleep to a point of that clock.
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace qv {
namespace {

// The pace between frames is a sleep to a point in time; the default slack of 50 us would
// add up to that to every frame. 1 us is as fine as the pace needs, and a thread that never
// sleeps to a point keeps the default.
constexpr unsigned long kPaceSlackNs = 1000;

}  // namespace

uint64_t SystemClock::MicroCount() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SystemClock::SleepUntilMicros(uint64_t micros) {
  static thread_local const bool kFineSlack = prctl(PR_SET_TIMERSLACK, kPaceSlackNs) == 0;
  (void)kFineSlack;
  const timespec at{static_cast<time_t>(micros / 1000000),
                    static_cast<long>(micros % 1000000 * 1000)};
  // An absolute time: a signal's interruption resumes toward the same point.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace qv
