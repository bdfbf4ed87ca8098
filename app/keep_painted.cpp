#include "app/keep_painted.h"

#include <wx/event.h>
#include <wx/evtloop.h>

#include <chrono>
#include <memory>

#include "app/quit_deferral.h"

namespace qv {
namespace {

// Often enough for a smooth clock and a prompt answer to the window manager's pings, rarely
// enough that a wait of a few milliseconds is not stretched by it.
constexpr auto kServiceEvery = std::chrono::milliseconds(20);

}  // namespace

std::function<void()> KeepWindowsPainted(QuitDeferral* deferral) {
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [deferral, last] {
    if (deferral) deferral->Poll();
    const auto now = std::chrono::steady_clock::now();
    if (now - *last < kServiceEvery) return;
    *last = now;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop == nullptr) return;
    loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER);
  };
}

}  // namespace qv
