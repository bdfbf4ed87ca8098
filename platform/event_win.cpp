// Events and the wait for any of 64 of them over Win32 event objects. A wait under a test's
// clock looks at the events without blocking and lets that clock pass the time.
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/event.h"

namespace qv {

class Event {
 public:
  explicit Event(HANDLE h) : handle(h) {}
  const HANDLE handle;
};

namespace {

// The lowest signalled index (cleared, as an auto-reset event is by the wait), kWaitTimeout
// after `ms`, or kWaitFailed.
int WaitHandles(const HANDLE* handles, int count, DWORD ms) {
  const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, ms);
  if (r < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return static_cast<int>(r - WAIT_OBJECT_0);
  if (r == WAIT_TIMEOUT) return kWaitTimeout;
  return kWaitFailed;
}

class Win32EventSystem final : public EventSystem {
 public:
  Event* Create() override {
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return h ? new Event(h) : nullptr;
  }

  bool Reset(Event* e) override { return e && ResetEvent(e->handle); }

  bool Set(Event* e) override { return e && SetEvent(e->handle); }

  void Close(Event* e) override {
    if (!e) return;
    CloseHandle(e->handle);
    delete e;
  }

  int WaitAny(Event* const* events, int count, uint32_t ms, Clock& clock) override {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    HANDLE handles[kMaxWaitEvents];
    for (int i = 0; i < count; ++i) {
      if (!events[i]) return kWaitFailed;
      handles[i] = events[i]->handle;
    }
    if (ms == 0 || dynamic_cast<SystemClock*>(&clock) != nullptr) {
      return WaitHandles(handles, count, ms);
    }
    int found = kWaitTimeout;
    auto ready = [&] {
      found = WaitHandles(handles, count, 0);
      return found != kWaitTimeout;
    };
    std::mutex mu;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mu);
    clock.WaitUntil(cv, lock, ms, ready);
    return found;
  }
};

}  // namespace

EventSystem& EventSystem::Default() {
  static Win32EventSystem real;
  return real;
}

}  // namespace qv
