#include "app/segment/segment_command.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "app/end_hold.h"
#include "app/modal_run.h"
#include "app/segment/segment_dlg.h"

namespace qv {

void SegmentCommand::Run(ShellAccess& shell) {
  if (busy()) return;
  bool quit;
  {
    EndHold hold;
    hold_ = &hold;
    {
      CSegmentDlg segment(shell);
      segment.SetEndHold(&hold);
      {
        wxBusyCursor wait;
        segment.OnInitDialog();  // the rows are complete when the window appears
      }
      // Not modal: a close or an exit asked in the main window during the sessions must reach
      // the hold, which a modal window's toolkit would drop.
      if (!hold.QuitHeld()) RunUntilClosed(segment);
    }
    quit = hold.QuitHeld();
    hold_ = nullptr;
  }
  if (quit && wxTheApp) wxTheApp->ExitMainLoop();
}

bool SegmentCommand::HoldQuit() {
  if (hold_ == nullptr) return false;
  hold_->HoldQuit();
  return true;
}

}  // namespace qv
