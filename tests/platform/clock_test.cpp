// The two readings of the clocks: the tick count is the fine reading in whole milliseconds,
// and the fine reading does not wrap with it.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qv {
namespace {

TEST(ClockTest, ManualTicksAreTheFineReadingCarriedPastTheWrap) {
  struct Case {
    uint32_t start;
    uint32_t advance;
    uint64_t micros;  // after the advance
  };
  const Case cases[] = {
      {1000, 20, 1'020'000},
      {0xFFFFFFF0u, 0x10, (uint64_t{1} << 32) * 1000},
      {0xFFFFFFF0u, 0x25, ((uint64_t{1} << 32) + 0x15) * 1000},
  };
  for (const Case& c : cases) {
    ManualClock clock(c.start);
    const uint64_t before = clock.MicroCount();
    clock.Advance(c.advance);
    EXPECT_EQ(clock.MicroCount(), c.micros) << c.start;
    EXPECT_EQ(clock.MicroCount() - before, uint64_t{c.advance} * 1000);
    EXPECT_EQ(clock.TickCount(), static_cast<uint32_t>(clock.MicroCount() / 1000));
  }
}

TEST(ClockTest, SystemTicksLieBetweenTheFineReadingsAroundThem) {
  SystemClock clock;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t before = clock.MicroCount();
    const uint32_t tick = clock.TickCount();
    const uint64_t after = clock.MicroCount();
    ASSERT_LE(before, after);
    // Modulo 2^32, as the tick count wraps.
    EXPECT_LE(tick - static_cast<uint32_t>(before / 1000), after / 1000 - before / 1000);
  }
}

}  // namespace
}  // namespace qv
