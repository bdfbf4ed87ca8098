#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"

namespace qv {
namespace {

TEST(EventTest, WaitReportsLowestSignalledIndexAndClearsIt) {
  ManualClock clock;
  ScopedClock scoped(&clock);
  EventSystem& ev = EventSystem::Current();
  Event* e[3] = {ev.Create(), ev.Create(), ev.Create()};
  ev.Set(e[2]);
  ev.Set(e[1]);
  EXPECT_EQ(ev.WaitAny(e, 3, 10), 1);
  EXPECT_EQ(ev.WaitAny(e, 3, 10), 2);
  uint32_t before = clock.TickCount();
  EXPECT_EQ(ev.WaitAny(e, 3, 10), kWaitTimeout);
  EXPECT_EQ(clock.TickCount() - before, 10u);  // the time-out passes on the manual clock
  for (Event* x : e) ev.Close(x);
}

TEST(EventTest, BadArgumentsFailTheWait) {
  EventSystem& ev = EventSystem::Current();
  Event* e[1] = {nullptr};
  EXPECT_EQ(ev.WaitAny(e, 1, 0), kWaitFailed);
  EXPECT_EQ(ev.WaitAny(e, 0, 0), kWaitFailed);
  EXPECT_EQ(ev.WaitAny(e, kMaxWaitEvents + 1, 0), kWaitFailed);
  EXPECT_FALSE(ev.Reset(nullptr));
}

TEST(EventTest, SignalFromAnotherThreadWakesARealWait) {
  EventSystem& ev = EventSystem::Current();
  Event* e[1] = {ev.Create()};
  std::thread t([&] { ev.Set(e[0]); });
  EXPECT_EQ(ev.WaitAny(e, 1, 5000), 0);
  t.join();
  ev.Close(e[0]);
}

TEST(ClockTest, ManualClockRunsListenersAndWraps) {
  ManualClock clock(0xFFFFFFF0u);
  uint32_t seen = 0;
  int id = clock.OnAdvance([&](uint32_t now) { seen = now; });
  clock.Sleep(0x20);
  EXPECT_EQ(clock.TickCount(), 0x10u);
  EXPECT_EQ(seen, 0x10u);
  clock.RemoveListener(id);
  clock.Advance(5);
  EXPECT_EQ(seen, 0x10u);
}

}  // namespace
}  // namespace qv
