/*
 * Picks the process's event system through one atomic pointer: the installed one, or the default
 * while it is null.
 */
#include "platform/event.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<EventSystem*> g_events{nullptr};

}  // namespace

EventSystem& EventSystem::Current() {
  EventSystem* e = g_events.load(std::memory_order_acquire);
  return e ? *e : Default();
}

void EventSystem::Install(EventSystem* events) {
  g_events.store(events, std::memory_order_release);
}

}  // namespace qv
