// Deferring every way of ending the program while the find-and-upgrade command runs, so that
// a device is never left half-written and the command's objects never go from under it.
//
// The command makes one QuitDeferral on its stack. While it lives it is an event filter that sees
// every event first: the close request of the main window, the exit command (menu and
// toolbar) and the end of the desktop session are vetoed and deferred as one quit request,
// carried out by the command once it has ended; a close request on the progress window is
// refused. A Wait marks a blocking protocol operation (the search, an identity read, the
// upgrade loop): meanwhile SIGINT, SIGTERM and SIGHUP are deferred too (the third within 5 s
// ends the process at once, see SignalDeferral) and turn into the quit request on the GUI
// thread, and a close request on the waiting dialog is refused and remembered. The first
// request shows one line in the progress window, if there is one. GUI thread only.
#pragma once

#include <wx/eventfilter.h>

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace qv {

class CProgressDlg;
class SignalDeferral;

class QuitDeferral final : public wxEventFilter {
 public:
  QuitDeferral();
  ~QuitDeferral() override;
  QuitDeferral(const QuitDeferral&) = delete;
  QuitDeferral& operator=(const QuitDeferral&) = delete;

  int FilterEvent(wxEvent& event) override;

  // The progress window that shows the deferred requests' line for `device`; nullptr: none.
  void SetProgress(CProgressDlg* progress, const std::string& device);
  // Where the line goes when there is no progress window (a window of several devices'
  // sessions): `show` is handed it; empty: nowhere.
  void SetNoticeLine(std::function<void(const std::string&)> show, const std::string& device);

  // Called each time a quit request is deferred (empty: nobody), as a window that is not in a
  // blocking operation ends itself then.
  void SetQuitListener(std::function<void()> heard) { m_quitHeard = std::move(heard); }

  // Turns the signals that came since the last call into the quit request.
  void Poll();
  // Defers a quit request (several count as one) and shows the line, once.
  void DeferQuit();
  // True once a quit request is deferred.
  bool QuitDeferred() const { return m_quitDeferred; }
  // True once for a close request refused on the waiting dialog, which it clears.
  bool TakeRefusedClose();

  // A blocking protocol operation, for its length. `dialog` (may be nullptr) is the window
  // whose close request waits for it; `writing` says a device is being written (the line of
  // the third signal then says it is left half-written).
  class Wait {
   public:
    Wait(QuitDeferral* deferral, wxWindow* dialog, const std::string& device, bool writing);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

   private:
    QuitDeferral* deferral_;
    wxWindow* previousDialog_ = nullptr;
    std::unique_ptr<SignalDeferral> signals_;
  };

 private:
  // False when there is no progress window to show it.
  bool ShowLine(const std::string& line);

  CProgressDlg* m_progress = nullptr;
  std::function<void(const std::string&)> m_showLine;
  std::function<void()> m_quitHeard;
  std::string m_device;
  wxWindow* m_waitingDialog = nullptr;
  int m_signalsSeen = 0;
  bool m_lineShown = false;
  bool m_quitLineShown = false;
  bool m_refusedClose = false;
  bool m_quitDeferred = false;
};

}  // namespace qv
