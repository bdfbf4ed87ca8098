// Auto-reset events and a wait for any one of up to 64 of them.
//
// The packet port keeps one event per queued read; a driver completes a read on any thread
// and signals its event, and the GUI thread waits. Event creation and reset go through the
// process-wide EventSystem so that tests can make them fail (EventSystemWrapper forwards
// every call; a fault injector overrides only the one it breaks). A wait goes by the clock
// the caller hands it, so a wait on a test's manual clock costs no test time.
#pragma once

#include <cstdint>

namespace qv {

class Clock;
class Event;  // opaque; owned by the EventSystem that made it until Close()

constexpr int kMaxWaitEvents = 64;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

class EventSystem {
 public:
  EventSystem() = default;
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;
  virtual ~EventSystem() = default;

  // A new auto-reset event, not signalled; nullptr on failure.
  virtual Event* Create() = 0;
  // Clears the event. False on failure (also for nullptr).
  virtual bool Reset(Event* event) = 0;
  // Signals the event, waking a waiter. False for nullptr. Safe from any thread.
  virtual bool Set(Event* event) = 0;
  // Releases the event; nullptr is ignored.
  virtual void Close(Event* event) = 0;
  // Waits until one of the `count` events (1 to 64) is signalled or `ms` milliseconds of
  // `clock`'s time pass.
  // Returns the lowest signalled index (and clears that event, as an auto-reset event does),
  // kWaitTimeout, or kWaitFailed for a bad argument (count out of range, a null event).
  // A wait of 0 ms only looks, never watching nor sleeping: the way to take reads that a
  // PacketDriver::PumpReads completed on this thread.
  virtual int WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) = 0;

  // The process-wide event system: the real one unless a test installed another.
  static EventSystem& Current();
  // Installs `events` (not owned); nullptr restores the real one.
  static void Install(EventSystem* events);
  // The real implementation.
  static EventSystem& Default();
};

// Forwards every call to a target; derive and override the calls to break.
class EventSystemWrapper : public EventSystem {
 public:
  explicit EventSystemWrapper(EventSystem& target) : target_(target) {}
  Event* Create() override { return target_.Create(); }
  bool Reset(Event* e) override { return target_.Reset(e); }
  bool Set(Event* e) override { return target_.Set(e); }
  void Close(Event* e) override { target_.Close(e); }
  int WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) override {
    return target_.WaitAny(events, count, ms, clock);
  }

 private:
  EventSystem& target_;
};

}  // namespace qv
