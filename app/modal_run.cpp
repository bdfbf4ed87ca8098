/*
 * Shows a dialog through the installed runner if there is one, otherwise through ShowModal or an
 * event loop of its own.
 */
#include "app/modal_run.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>

namespace qv {
namespace {
ModalRunner& Runner() {
  static ModalRunner runner;
  return runner;
}
}  // namespace

int RunModal(wxDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  return dialog.ShowModal();
}

int RunUntilClosed(wxDialog& dialog) {
  if (Runner()) return Runner()(dialog);
  wxGUIEventLoop loop;
  auto hidden = [&loop](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() && loop.IsRunning()) loop.ScheduleExit();
  };
  dialog.Bind(wxEVT_SHOW, hidden);
  dialog.SetReturnCode(0);
  dialog.Show();
  // The dialog may have been hidden again during Show, before the loop ran; no later hide event
  // would then end Run.
  if (dialog.IsShown()) loop.Run();
  dialog.Unbind(wxEVT_SHOW, hidden);
  return dialog.GetReturnCode();
}

void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

}  // namespace qv
