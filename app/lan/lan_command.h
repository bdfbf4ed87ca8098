// The LAN command ("Aggiorna segmento", Ctrl+Shift+B): the LAN window, run modally,
// with every way of ending the program deferred while it searches, writes or reads back.
//
// The view owns one LanCommand. GUI thread only; Run returns when the window has been
// closed. A quit deferred meanwhile ends the main loop once the command has ended.
#pragma once

namespace qv {

class QuitDeferral;
class ShellAccess;

class LanCommand {
 public:
  // Runs the command once for `shell`. A second call while it runs does nothing.
  void Run(ShellAccess& shell);

  // True exactly while Run runs.
  bool busy() const { return deferral_ != nullptr; }
  // A request to end the main loop: deferred (true) while the command runs, else false.
  bool DeferQuit();

 private:
  QuitDeferral* deferral_ = nullptr;  // while Run runs
};

}  // namespace qv
