#include "app/service_events.h"

#include <wx/app.h>

namespace qv {
namespace {

// wx handles its whole queue at once and keeps the list of handlers with queued events to
// itself; a pointer to the member taken through a derived class reaches it on the
// application object. Each handler's ProcessPendingEvents takes one event of its own.
struct QueuedEvents : wxAppConsole {
  static wxEvtHandler* FirstHandler(wxAppConsoleBase& app) {
#if wxUSE_THREADS
    wxCriticalSectionLocker lock(app.*(&QueuedEvents::m_handlersWithPendingEventsLocker));
#endif
    wxEvtHandlerArray& handlers = app.*(&QueuedEvents::m_handlersWithPendingEvents);
    return handlers.empty() ? nullptr : handlers[0];
  }
};

bool EventWaits() {
  return wxTheApp && (wxTheApp->Pending() || QueuedEvents::FirstHandler(*wxTheApp) != nullptr);
}

}  // namespace

void ServiceEventsFor(std::chrono::microseconds budget) {
  const auto end = std::chrono::steady_clock::now() + budget;
  do {
    if (!EventWaits()) return;
    ServiceOneEvent();
  } while (std::chrono::steady_clock::now() < end);
}

void ServiceOneEvent() {
  if (!wxTheApp) return;
  if (wxTheApp->Pending()) {
    wxTheApp->Dispatch();
  } else if (wxEvtHandler* handler = QueuedEvents::FirstHandler(*wxTheApp)) {
    handler->ProcessPendingEvents();
  }
}

}  // namespace qv
