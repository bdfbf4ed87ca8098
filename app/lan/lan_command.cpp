#include "app/lan/lan_command.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "app/lan/lan_dlg.h"
#include "app/modal_run.h"
#include "app/quit_deferral.h"

namespace qv {

void LanCommand::Run(ShellAccess& shell) {
  if (busy()) return;
  bool quit;
  {
    QuitDeferral deferral;
    deferral_ = &deferral;
    {
      CLanDlg lan(shell);
      lan.SetQuitDeferral(&deferral);
      {
        wxBusyCursor wait;
        lan.OnInitDialog();  // the rows are complete when the window appears
      }
      // Not modal: a close or an exit asked in the main window during the sessions must reach
      // the deferral, which a modal window's toolkit would drop.
      if (!deferral.QuitDeferred()) RunUntilClosed(lan);
    }
    quit = deferral.QuitDeferred();
    deferral_ = nullptr;
  }
  if (quit && wxTheApp) wxTheApp->ExitMainLoop();
}

bool LanCommand::DeferQuit() {
  if (deferral_ == nullptr) return false;
  deferral_->DeferQuit();
  return true;
}

}  // namespace qv
