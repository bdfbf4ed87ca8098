/*
 * Filters wx events ahead of their handlers and turns requests to end the program into one
 * remembered quit request. Close events are sorted by the window they come from: the waiting
 * dialog, the progress window, or another top-level window that is not a dialog. A Wait adds
 * signals to this, and Poll passes them into the same DeferQuit path. Nothing here clears
 * m_quitDeferred, so it can still be read after the operation has ended.
 */
#include "app/quit_deferral.h"

#include <unistd.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/window.h>

#include "app/progress/progress_dlg.h"
#include "app/session_texts.h"
#include "platform/signal_deferral.h"

namespace qv {

QuitDeferral::QuitDeferral() { wxEvtHandler::AddFilter(this); }

QuitDeferral::~QuitDeferral() { wxEvtHandler::RemoveFilter(this); }

int QuitDeferral::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MENU && event.GetId() == wxID_EXIT) {
    DeferQuit();
    return Event_Processed;
  }
  if (type != wxEVT_CLOSE_WINDOW && type != wxEVT_QUERY_END_SESSION) return Event_Skip;
  auto& close = static_cast<wxCloseEvent&>(event);
  // A close that cannot be refused (the session ends for good) goes its way.
  if (!close.CanVeto()) return Event_Skip;
  auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
  if (type == wxEVT_QUERY_END_SESSION) {
    close.Veto();
    DeferQuit();
  } else if (window != nullptr && window == m_waitingDialog) {
    close.Veto();
    m_refusedClose = true;
  } else if (window != nullptr && window == m_progress) {
    close.Veto();
    // The line that the program will close says more; it stays.
    if (!m_lineShown) ShowLine(CloseDeferredLine(m_device));
  } else if (window != nullptr && window->IsTopLevel() && !wxDynamicCast(window, wxDialog)) {
    // The main window: closing it ends the program.
    close.Veto();
    DeferQuit();
  } else {
    return Event_Skip;
  }
  return Event_Processed;
}

void QuitDeferral::SetProgress(CProgressDlg* progress, const std::string& device) {
  m_progress = progress;
  m_device = device;
  // The new target has shown nothing yet, so both lines may appear again; a quit already deferred
  // stays deferred.
  m_lineShown = false;
  m_quitLineShown = false;
}

void QuitDeferral::SetNoticeLine(std::function<void(const std::string&)> show,
                                 const std::string& device) {
  m_showLine = std::move(show);
  m_device = device;
  m_lineShown = false;
  m_quitLineShown = false;
}

void QuitDeferral::Poll() {
  const int seen = SignalDeferral::Requests();
  // Several signals between two polls make one request: with 1 seen and 3 counted, DeferQuit runs
  // once and 3 is remembered.
  if (seen > m_signalsSeen) {
    m_signalsSeen = seen;
    DeferQuit();
  }
}

bool QuitDeferral::TakeRefusedClose() {
  const bool refused = m_refusedClose;
  m_refusedClose = false;
  return refused;
}

void QuitDeferral::DeferQuit() {
  m_quitDeferred = true;
  // The flag is set only when the line had somewhere to go, so a later request tries again. It is
  // separate from m_lineShown so that the quit line can still follow a close notice.
  if (!m_quitLineShown) m_quitLineShown = ShowLine(QuitDeferredLine(m_device));
  if (m_quitHeard) m_quitHeard();
}

bool QuitDeferral::ShowLine(const std::string& line) {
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

QuitDeferral::Wait::Wait(QuitDeferral* deferral, wxWindow* dialog, const std::string& device,
                         bool writing)
    : deferral_(deferral) {
  if (deferral_ == nullptr) return;
  // Waits may nest: the destructor puts the outer dialog back, and a null dialog leaves the outer
  // one in force.
  previousDialog_ = deferral_->m_waitingDialog;
  if (dialog != nullptr) deferral_->m_waitingDialog = dialog;
  deferral_->m_signalsSeen = 0;
  signals_ = std::make_unique<SignalDeferral>(SignalNoticeLine(device, writing),
                                              SignalAbandonLine(device, writing), STDERR_FILENO);
}

QuitDeferral::Wait::~Wait() {
  if (deferral_ == nullptr) return;
  deferral_->Poll();  // a signal of the last moment is not lost
  signals_.reset();
  deferral_->m_signalsSeen = 0;
  deferral_->m_waitingDialog = previousDialog_;
}

}  // namespace qv
