// The system clock's readings and its sleep on Linux: the steady clock of the C++ library.
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace qv {

uint64_t SystemClock::MicroCount() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace qv
