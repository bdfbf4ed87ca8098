/*
 * Exercises waits on several events and the clocks that time them. Under a ManualClock a time-out
 * passes without real waiting, so the tick count can be checked exactly; the tests with a
 * SystemClock use real time, two of them with a second thread that signals. The events come from
 * EventSystem::Current(), and a test closes those it created once no thread uses them.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"

namespace qv {
namespace {

TEST(EventTest, WaitReportsLowestSignalledIndexAndClearsIt) {
  ManualClock clock;
  EventSystem& ev = EventSystem::Current();
  Event* e[3] = {ev.Create(), ev.Create(), ev.Create()};
  // Set in the order 2, 1, so that the first wait returning 1 shows that the index decides and not
  // the order of signalling.
  ev.Set(e[2]);
  ev.Set(e[1]);
  EXPECT_EQ(ev.WaitAny(e, 3, 10, clock), 1);
  EXPECT_EQ(ev.WaitAny(e, 3, 10, clock), 2);
  uint32_t before = clock.TickCount();
  EXPECT_EQ(ev.WaitAny(e, 3, 10, clock), kWaitTimeout);
  EXPECT_EQ(clock.TickCount() - before, 10u);  // the time-out passes on the manual clock
  for (Event* x : e) ev.Close(x);
}

TEST(EventTest, BadArgumentsFailTheWait) {
  SystemClock clock;
  EventSystem& ev = EventSystem::Current();
  Event* e[1] = {nullptr};
  EXPECT_EQ(ev.WaitAny(e, 1, 0, clock), kWaitFailed);
  EXPECT_EQ(ev.WaitAny(e, 0, 0, clock), kWaitFailed);
  // The array holds one entry, so the count has to be refused before the entries are read.
  EXPECT_EQ(ev.WaitAny(e, kMaxWaitEvents + 1, 0, clock), kWaitFailed);
  EXPECT_FALSE(ev.Reset(nullptr));
}

TEST(EventTest, SignalFromAnotherThreadWakesARealWait) {
  SystemClock clock;
  EventSystem& ev = EventSystem::Current();
  Event* e[1] = {ev.Create()};
  std::thread t([&] { ev.Set(e[0]); });
  EXPECT_EQ(ev.WaitAny(e, 1, 5000, clock), 0);
  t.join();
  ev.Close(e[0]);
}

// Signals in quick succession make the waits short, so the waits watch before sleeping:
// every signal must still be taken exactly once, lowest index first, and cleared.
TEST(EventTest, QuickSuccessiveSignalsAreTakenOnceLowestFirst) {
  SystemClock clock;
  EventSystem& ev = EventSystem::Current();
  Event* go[1] = {ev.Create()};
  Event* done[1] = {ev.Create()};
  Event* e[2] = {ev.Create(), ev.Create()};
  constexpr int kRounds = 2000;
  std::thread peer([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (ev.WaitAny(go, 1, 5000, clock) != 0) return;
      ev.Set(e[1]);
      ev.Set(e[0]);
      // Set last: once the main thread has taken done, both events of e are already signalled, so
      // its waits on them can use a time-out of 0.
      ev.Set(done[0]);
    }
  });
  int wrong = 0;
  for (int i = 0; i < kRounds; ++i) {
    ev.Set(go[0]);
    if (ev.WaitAny(done, 1, 5000, clock) != 0) ++wrong;
    if (ev.WaitAny(e, 2, 0, clock) != 0 || ev.WaitAny(e, 2, 0, clock) != 1) ++wrong;
  }
  peer.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ev.WaitAny(e, 2, 0, clock), kWaitTimeout);  // nothing left signalled
  EXPECT_EQ(ev.WaitAny(done, 1, 0, clock), kWaitTimeout);
  for (Event* x : {go[0], done[0], e[0], e[1]}) ev.Close(x);
}

TEST(ClockTest, ManualClockRunsListenersAndWraps) {
  ManualClock clock(0xFFFFFFF0u);
  uint32_t seen = 0;
  int id = clock.OnAdvance([&](uint32_t now) { seen = now; });
  // The 32-bit count wraps: 0xFFFFFFF0 + 0x20 leaves 0x10, and the listener is given that wrapped
  // value.
  clock.Sleep(0x20);
  EXPECT_EQ(clock.TickCount(), 0x10u);
  EXPECT_EQ(seen, 0x10u);
  clock.RemoveListener(id);
  clock.Advance(5);
  EXPECT_EQ(seen, 0x10u);
}

}  // namespace
}  // namespace qv
