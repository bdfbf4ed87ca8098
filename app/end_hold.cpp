/*
 * Keeps the program running while an EndHold exists by intercepting requests to quit or close and
 * remembering them. They arrive in two ways: as window events through FilterEvent, which sees them
 * before their handlers do, and as signals, which are noticed when Poll is called. Both lead to
 * HoldQuit, except that closing the waiting dialog or the progress window is refused without
 * asking for a quit. A Wait object brackets each wait, holds signals and names the dialog
 * concerned.
 */
#include "app/end_hold.h"

#include <unistd.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/window.h>

#include "app/progress/progress_dlg.h"
#include "app/session_texts.h"
#include "platform/signal_hold.h"

namespace qv {

EndHold::EndHold() { wxEvtHandler::AddFilter(this); }

EndHold::~EndHold() { wxEvtHandler::RemoveFilter(this); }

int EndHold::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MENU && event.GetId() == wxID_EXIT) {
    HoldQuit();
    return Event_Processed;
  }
  if (type != wxEVT_CLOSE_WINDOW && type != wxEVT_QUERY_END_SESSION) return Event_Skip;
  auto& close = static_cast<wxCloseEvent&>(event);
  // A close that cannot be refused (the session ends for good) goes its way.
  if (!close.CanVeto()) return Event_Skip;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (type == wxEVT_QUERY_END_SESSION) {
    close.Veto();
    HoldQuit();
  } else if (window != nullptr && window == m_waitingDialog) {
    close.Veto();
    m_refusedClose = true;
  } else if (window != nullptr && window == m_progress) {
    close.Veto();
    // The line that the program will close says more; it stays.
    if (!m_lineShown) ShowLine(CloseHeldLine(m_device));
  } else if (window != nullptr && window->IsTopLevel() && !wxDynamicCast(window, wxDialog)) {
    // The main window: closing it ends the program.
    close.Veto();
    HoldQuit();
  } else {
    // A dialog that is neither the waiting one nor the progress window closes as usual.
    return Event_Skip;
  }
  return Event_Processed;
}

void EndHold::SetProgress(CProgressDlg* progress, const std::string& device) {
  m_progress = progress;
  m_device = device;
  m_lineShown = false;
  m_quitLineShown = false;
}

void EndHold::SetNoticeLine(std::function<void(const std::string&)> show,
                            const std::string& device) {
  m_showLine = std::move(show);
  m_device = device;
  m_lineShown = false;
  m_quitLineShown = false;
}

void EndHold::Poll() {
  const int seen = SignalHold::Requests();
  // The count is compared with the last one seen, so several signals between two polls lead to one
  // HoldQuit.
  if (seen > m_signalsSeen) {
    m_signalsSeen = seen;
    HoldQuit();
  }
}

bool EndHold::TakeRefusedClose() {
  const bool refused = m_refusedClose;
  m_refusedClose = false;
  return refused;
}

void EndHold::HoldQuit() {
  m_quitHeld = true;
  // The line counts as shown only if ShowLine had somewhere to put it; otherwise the next request
  // tries again. A quit line replaces a close line, but not the reverse.
  if (!m_quitLineShown) m_quitLineShown = ShowLine(QuitHeldLine(m_device));
  if (m_quitHeard) m_quitHeard();
}

bool EndHold::ShowLine(const std::string& line) {
  if (m_progress != nullptr) {
    m_progress->ShowNotice(line);
  } else if (m_showLine) {
    m_showLine(line);
  } else {
    return false;
  }
  m_lineShown = true;
  return true;
}

EndHold::Wait::Wait(EndHold* hold, wxWindow* dialog, const std::string& device, bool writing)
    : hold_(hold) {
  if (hold_ == nullptr) return;
  previousDialog_ = hold_->m_waitingDialog;
  // A null dialog keeps the one of an enclosing wait; the destructor puts back whatever stood
  // before.
  if (dialog != nullptr) hold_->m_waitingDialog = dialog;
  hold_->m_signalsSeen = 0;
  signals_ = std::make_unique<SignalHold>(SignalNoticeLine(device, writing),
                                          SignalAbandonLine(device, writing), STDERR_FILENO);
}

EndHold::Wait::~Wait() {
  if (hold_ == nullptr) return;
  hold_->Poll();  // a signal of the last moment is not lost
  signals_.reset();
  hold_->m_signalsSeen = 0;
  hold_->m_waitingDialog = previousDialog_;
}

}  // namespace qv
