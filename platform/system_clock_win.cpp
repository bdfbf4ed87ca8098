// The system clock's readings and its sleep on Windows: the performance counter, and Sleep
// with the system timer at its finest, since the pace between frames is a few milliseconds
// and the default timer ticks every 15.6.
#include <windows.h>
//
#include <mmsystem.h>

#include "platform/clock.h"

namespace qv {
namespace {

int64_t CounterFrequency() {
  LARGE_INTEGER f;
  return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1000;
}

}  // namespace

uint64_t SystemClock::MicroCount() {
  static const int64_t kFrequency = CounterFrequency();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
  const uint64_t f = static_cast<uint64_t>(kFrequency);
  // In two steps, so that the product cannot overflow.
  return ticks / f * 1000000 + ticks % f * 1000000 / f;
}

void SystemClock::Sleep(uint32_t ms) {
  static const bool kFineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)kFineTimer;
  ::Sleep(ms);
}

// Sleep's whole milliseconds are as fine as this timer goes.
void SystemClock::SleepUntilMicros(uint64_t micros) { Clock::SleepUntilMicros(micros); }

}  // namespace qv
